/*
 * Moves bytes between the command line's streams and the commands: input from standard input, a
 * named file or a descriptor, output to standard output, a device or a file being replaced, and
 * messages to stderr. InputStream hands out pieces that ReadInput gathers under a limit, while
 * TextOutput picks its target when constructed and needs Commit at the end for late write errors
 * to show. Message text is UTF-8 inside the program and passes through ForPeople when the locale
 * uses another code set. That code set is looked up once, so the locale has to be set before the
 * first message. Failures leave as exceptions whose text Tr picks by language.
 */
#include "cli/terminal.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/cli.h"
#include "text/file_error.h"
#include "text/file_io.h"
#include "text/show_path.h"

namespace kormo::cli {

std::string InputName(const std::string& file) {
  if (file.empty() || file == "-") return Tr("standard input", "標準入力");
  return Tr("the file ", "ファイル ") + ShowPath(file);
}

// Opens the stream and passes it to the overload below, which does the reading and the limit
// check.
std::string ReadInput(const std::string& file, std::size_t max_size) {
  InputStream input(file);
  return ReadInput(input, max_size);
}

std::string ReadInput(InputStream& input, std::size_t max_size) {
  const std::string& file = input.file();
  std::string data;
  while (input.ReadMore(data, std::size_t{1} << 16)) {
    // Checked after each piece, so an endless input stops at most one piece (64 KiB) past the
    // limit; exactly max_size bytes still pass.
    if (data.size() > max_size) {
      // Whole MiB, rounded down: 67108864 >> 20 gives "64 MiB".
      const std::string mib = std::to_string(max_size >> 20) + " MiB";
      throw EFailure(Tr(InputName(file) + " is over the limit of " + mib + " and is not read",
                        InputName(file) + " は上限の " + mib + " を超えるため読み込めません"));
    }
  }
  return data;
}

namespace {

// Reads `fd` to its end; false with errno set when a read fails. Stops past `limit`.
bool ReadAll(int fd, std::size_t limit, std::string& out) {
  char piece[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(piece, static_cast<std::size_t>(n));
    // Going past the limit also counts as success: the extra bytes stay in `out`, and CheckLimit
    // turns them into the error. Cutting `out` to the limit here would let an oversized input pass
    // as a complete one.
    if (out.size() > limit) return true;
  }
}

void CheckLimit(const std::string& bytes, std::size_t limit, std::string_view what) {
  if (bytes.size() > limit) {
    const std::string mib = std::to_string(limit >> 20) + " MiB";
    throw EFailure(Tr(std::string(what) + " holds more than " + mib + "; nothing was done",
                      std::string(what) + "が " + mib + " を超えています。何もしていません"));
  }
}

}  // namespace

// Unlike InputStream, an empty name is not standard input here: it goes to open, which fails with
// ENOENT. `what` names the content in the over-limit message.
std::string ReadWhole(const std::string& name, std::size_t limit, std::string_view what) {
  std::string bytes;
  if (name == "-") {
    if (!ReadAll(STDIN_FILENO, limit, bytes)) {
      throw EFailure(Tr("cannot read standard input: ", "標準入力を読めません: ") +
                     std::strerror(errno));
    }
    CheckLimit(bytes, limit, what);
    return bytes;
  }
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw EFOpenError(name, SystemReason(errno));
  struct stat st {};
  // Opening a directory read-only succeeds, so it is turned away here. `st` starts zeroed, so
  // after a failed fstat S_ISDIR is false and errno gives the reason.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw EFOpenError(name, SystemReason(error));
  }
  const bool ok = ReadAll(fd, limit, bytes);
  // Saved before close, which may change errno.
  const int error = errno;
  ::close(fd);
  if (!ok) throw EFOpenError(name, SystemReason(error));
  CheckLimit(bytes, limit, what);
  return bytes;
}

// Takes over `fd`: once its content is read the descriptor is closed, so the same number cannot be
// read a second time.
std::string ReadDescriptor(int fd, std::size_t limit, std::string_view what) {
  std::string bytes;
  const bool ok = ReadAll(fd, limit, bytes);
  const int error = errno;
  if (!ok) {
    throw EFailure(
        Tr("cannot read " + std::string(what) + " from descriptor " + std::to_string(fd),
           "ディスクリプタ " + std::to_string(fd) + " から" + std::string(what) + "を読めません") +
        ": " + std::strerror(error));
  }
  ::close(fd);
  CheckLimit(bytes, limit, what);
  return bytes;
}

InputStream::InputStream(const std::string& file) {
  if (!file.empty() && file != "-") {
    file_.emplace(file);
    name_ = file;
  } else if (StdinIsTerminal()) {
    // Waiting without a word looks like a hang.
    Say(Tr("reading the text from the terminal; end it with Ctrl-D",
           "端末からテキストを読みます。Ctrl-D で終えてください"));
  }
}

// Appends to `buffer` and leaves what it held in front, which lets a caller keep an unfinished
// line there between calls. False means the end of the input, so `max` must be above zero: a
// request for no bytes would look like the end. A short read, such as one line from a terminal, is
// no end and returns true.
bool InputStream::ReadMore(std::string& buffer, std::size_t max) {
  const std::size_t old_size = buffer.size();
  buffer.resize(old_size + max);
  if (file_) {
    const std::size_t got = file_->Read(buffer.data() + old_size, max);
    buffer.resize(old_size + got);
    return got > 0;
  }
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data() + old_size, max);
    if (n >= 0) {
      buffer.resize(old_size + static_cast<std::size_t>(n));
      return n > 0;
    }
    if (errno == EINTR) continue;
    const int error = errno;
    // Drops the space added for this read, so the buffer holds real input alone when the exception
    // leaves.
    buffer.resize(old_size);
    throw EFailure(Tr("cannot read standard input: ", "標準入力を読めません: ") +
                   std::strerror(error));
  }
}

TextOutput::TextOutput(const std::string& file, const InputStream* input) {
  if (file.empty() || file == "-") return;
  struct stat target {};
  // stat follows links, so a name such as /dev/stdout, or the file the shell already redirected
  // stdout to, is recognised by device and inode number. A name that does not exist yet goes on to
  // file_ below.
  if (::stat(file.c_str(), &target) == 0) {
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == target.st_dev &&
        out.st_ino == target.st_ino) {
      return;  // standard output itself: there is no other file to replace
    }
    // A character device or a pipe takes the bytes directly, as there is no content to replace.
    // Opening a pipe waits here until something reads from it.
    if (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode)) {
      device_ = ::open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (device_ < 0) throw EFCreateError(file, SystemReason(errno));
      device_name_ = file;
      return;
    }
  }
  file_.emplace(file);
  // file_ is told which file the input came from; standard input has no file_info and is left out.
  if (input != nullptr && input->file_info() != nullptr) {
    file_->NoteInput(input->file(), *input->file_info());
  }
}

TextOutput::~TextOutput() {
  if (device_ >= 0) ::close(device_);
}

// Decides, for Migrate, whether the text is shown or stored. A regular file is no terminal even
// when stdout is one.
bool TextOutput::ToTerminal() const {
  if (device_ >= 0) return ::isatty(device_) != 0;
  return !file_ && StdoutIsTerminal();
}

void TextOutput::Write(std::string_view bytes) {
  if (file_) return file_->Write(bytes);
  if (device_ < 0) return WriteStdout(bytes);
  // write may take part of the bytes, so the loop goes on with the rest. A result of 0 is reported
  // as EIO, since trying again could loop forever.
  while (!bytes.empty()) {
    const ssize_t n = ::write(device_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EFCreateError(device_name_, SystemReason(n < 0 ? errno : EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The last call on the object: with device_ back at -1, a later Write would go to standard output.
void TextOutput::Commit() {
  if (file_) return file_->Commit();
  if (device_ < 0) return FlushStdout();
  const int fd = device_;
  // Cleared before close, so that the destructor does not close the same number again when this
  // throws. After EINTR close is not repeated, because the number may already belong to another
  // file.
  device_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw EFCreateError(device_name_, SystemReason(errno));
}

namespace {

// What iconv_open returns when it cannot convert: (iconv_t)-1, as POSIX defines it.
// NOLINTNEXTLINE(performance-no-int-to-ptr): the interface's own failure value
const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

// The locale's code set when text for people must be converted to it: none for UTF-8, and none
// for the C locale's ASCII, which says nothing about the terminal (text stays UTF-8 there).
const std::optional<std::string>& ConvertTo() {
  static const std::optional<std::string> code_set = []() -> std::optional<std::string> {
    const std::string name = nl_langinfo(CODESET);
    if (name == "UTF-8" || name == "ANSI_X3.4-1968" || name.empty()) return std::nullopt;
    return name;
  }();
  return code_set;
}

void AppendEscapedChar(std::string_view utf8_char, std::string& out) {
  char32_t c = 0;
  const auto lead = static_cast<unsigned char>(utf8_char[0]);
  c = utf8_char.size() == 1 ? lead : lead & (0x3F >> (utf8_char.size() - 1));
  for (std::size_t i = 1; i < utf8_char.size(); ++i) {
    c = (c << 6) | (static_cast<unsigned char>(utf8_char[i]) & 0x3F);
  }
  char text[16];
  std::snprintf(text, sizeof text, c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
  out += text;
}

// Converts one character at a time, so that one the code set lacks costs just itself and not the
// rest of the text. Each call stands alone: a character split between two calls is not joined, so
// callers pass whole characters.
std::string ForPeople(std::string_view utf8) {
  const std::optional<std::string>& code_set = ConvertTo();
  if (!code_set) return std::string(utf8);
  iconv_t cd = iconv_open(code_set->c_str(), "UTF-8");
  if (cd == kNoConversion) return std::string(utf8);
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The length comes from the lead byte. A stray continuation byte (0x80 to 0xBF) counts as one
    // byte and ends up as '?'.
    const std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    const std::string_view one = utf8.substr(i, len);
    char converted[16];
    char* in = const_cast<char*>(one.data());
    std::size_t in_left = one.size();
    char* to = converted;
    std::size_t to_left = sizeof converted;
    if (iconv(cd, &in, &in_left, &to, &to_left) == static_cast<std::size_t>(-1)) {
      // A character the code set lacks shows by its number.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (len == 1 && b >= 0x80) {
        out += '?';
      } else {
        AppendEscapedChar(one, out);
      }
    } else {
      out.append(converted, static_cast<std::size_t>(to - converted));
    }
    // The size of the piece, not `len`: substr shortens a character cut off at the end of the
    // text.
    i += one.size();
  }
  iconv_close(cd);
  return out;
}

void WriteChecked(std::FILE* f, std::string_view bytes) {
  if (bytes.empty()) return;
  // stdio may hold the bytes back, so success here does not mean they were written; for stdout,
  // FlushStdout finds that out. ferror stays set, so an earlier failure is reported too.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::ferror(f)) {
    throw EFailure((f == stdout
                        ? Tr("cannot write to standard output", "標準出力に書き込めません")
                        : Tr("cannot write to standard error", "標準エラー出力に書き込めません")) +
                   ": " + std::strerror(errno));
  }
}

}  // namespace

void WriteStdout(std::string_view bytes) {
  // Text on a terminal is read there, in the terminal's code set; elsewhere the bytes stay.
  if (ConvertTo() && StdoutIsTerminal()) {
    return WriteChecked(stdout, ForPeople(bytes));
  }
  WriteChecked(stdout, bytes);
}

void WriteStderr(std::string_view bytes) { WriteChecked(stderr, ForTerminal(bytes)); }

std::string ForTerminal(std::string_view utf8) {
  return ConvertTo() ? ForPeople(utf8) : std::string(utf8);
}

// The reverse of ForPeople, but strict: one character that cannot be converted fails the whole
// text and leaves `utf8` empty, since input must not be altered unnoticed.
bool FromTerminal(std::string_view text, std::string& utf8) {
  const std::optional<std::string>& code_set = ConvertTo();
  if (!code_set) {
    utf8.assign(text);
    return true;
  }
  iconv_t cd = iconv_open("UTF-8", code_set->c_str());
  if (cd == kNoConversion) return false;
  // A character of the code set takes at most 4 bytes of UTF-8 for each of its bytes.
  utf8.assign(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* to = utf8.data();
  std::size_t to_left = utf8.size();
  const bool ok = iconv(cd, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  utf8.resize(ok ? utf8.size() - to_left : 0);
  return ok;
}

void FlushStdout() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw EFailure(Tr("cannot write to standard output", "標準出力に書き込めません") + ": " +
                   std::strerror(errno));
  }
}

// Reads byte by byte so that nothing after the line break is taken from the descriptor: of
// "yes\nno\n" the first call returns "yes" and "no\n" is left for the next reader. `ended` tells
// an empty line (true) from the end of the input (false).
std::string ReadStdinLine(bool& ended) {
  std::string line;
  ended = false;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 0) return line;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFailure(Tr("cannot read standard input: ", "標準入力を読めません: ") +
                     std::strerror(errno));
    }
    if (c == '\n') {
      ended = true;
      return line;
    }
    line += c;
  }
}

bool JapaneseMessages() {
  // What setlocale made of LC_ALL, LC_MESSAGES and LANG: "C" when the named locale is missing.
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  return messages != nullptr && std::string_view(messages).substr(0, 2) == "ja";
}

std::string Tr(std::string_view english, std::string_view japanese) {
  return std::string(JapaneseMessages() ? japanese : english);
}

std::string DryRunDone() {
  return Tr("dry run: nothing was written", "試行のみ: 何も書き込んでいません");
}

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

void Say(std::string_view message) {
  // What stdout holds comes first when both streams go to one terminal, and a line that says all
  // went well never comes before the failure to write it.
  FlushStdout();
  std::string line = "kormo-cli: ";
  line += message;
  line += '\n';
  WriteStderr(line);
}

// Turns CR LF, a lone CR and a lone LF into '\n' and closes the last line: "a\r\nb" becomes
// "a\nb\n". A text that already ends in a break gains an empty line, and an empty text gives one
// "\n".
void AppendTerminalLines(std::string_view text, std::string& out) {
  for (;;) {
    const std::size_t brk = text.find_first_of("\r\n");
    out.append(text.substr(0, brk));
    out += '\n';
    if (brk == std::string_view::npos) return;
    const bool crlf = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n';
    text.remove_prefix(brk + (crlf ? 2 : 1));
  }
}

std::string TerminalLines(std::string_view text) {
  std::string out;
  // Enough for any text: a break never grows, and one '\n' is added at the end.
  out.reserve(text.size() + 1);
  AppendTerminalLines(text, out);
  return out;
}

}  // namespace kormo::cli
