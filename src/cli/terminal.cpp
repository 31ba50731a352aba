#include "cli/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "text/file_io.h"
#include "text/show_path.h"

namespace kormo::cli {

std::string InputName(const std::string& file) {
  return file.empty() || file == "-" ? std::string("標準入力") : "ファイル " + ShowPath(file);
}

std::string ReadInput(const std::string& file, std::size_t max_size) {
  InputStream input(file);
  std::string data;
  while (input.ReadMore(data, std::size_t{1} << 16)) {
    if (data.size() > max_size) {
      const std::string mib = std::to_string(max_size >> 20) + " MiB";
      throw EFailure(InputName(file) + " は上限の " + mib +
                     " を超えるため読み込めません (the input exceeds " + mib + ")");
    }
  }
  return data;
}

InputStream::InputStream(const std::string& file) {
  if (!file.empty() && file != "-") file_.emplace(file);
}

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
    buffer.resize(old_size);
    throw EFailure(std::string("cannot read standard input: ") + std::strerror(error));
  }
}

TextOutput::TextOutput(const std::string& file) {
  if (!file.empty() && file != "-") file_.emplace(file);
}

bool TextOutput::ToTerminal() const { return !file_ && StdoutIsTerminal(); }

void TextOutput::Write(std::string_view bytes) {
  if (file_) {
    file_->Write(bytes);
  } else {
    WriteStdout(bytes);
  }
}

void TextOutput::Commit() {
  if (file_) {
    file_->Commit();
  } else {
    FlushStdout();
  }
}

namespace {

void WriteChecked(std::FILE* f, std::string_view bytes, const char* what) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::ferror(f)) {
    throw EFailure(std::string("cannot write to ") + what + ": " + std::strerror(errno));
  }
}

}  // namespace

void WriteStdout(std::string_view bytes) { WriteChecked(stdout, bytes, "standard output"); }

void WriteStderr(std::string_view bytes) { WriteChecked(stderr, bytes, "standard error"); }

void FlushStdout() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw EFailure(std::string("cannot write to standard output: ") + std::strerror(errno));
  }
}

std::string ReadStdinLine(bool& ended) {
  std::string line;
  ended = false;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 0) return line;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFailure(std::string("cannot read standard input: ") + std::strerror(errno));
    }
    if (c == '\n') {
      ended = true;
      return line;
    }
    line += c;
  }
}

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

void Say(std::string_view message) {
  // What stdout holds comes first when both streams go to one terminal.
  std::fflush(stdout);
  std::string line = "kormo-cli: ";
  line += message;
  line += '\n';
  WriteStderr(line);
}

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
  out.reserve(text.size() + 1);
  AppendTerminalLines(text, out);
  return out;
}

}  // namespace kormo::cli
