#pragma once
// kormo-cli's streams in one place: the optional FILE or standard input read whole or piece by
// piece, results to stdout or through the atomic save (-o FILE), texts made terminal lines, and
// everything said to the user on stderr as "kormo-cli: ...".

#include <optional>
#include <string>
#include <string_view>

#include "text/write_plan.h"
#include "text/file_io.h"

namespace kormo::cli {

// The most a filter (format, linize, migrate) holds of its input at once: the whole text for
// linize, one line for migrate. Far above any character's file, far below what a machine has.
inline constexpr std::size_t kMaxFilterText = std::size_t{64} << 20;

// How FILE or standard input is named in a message: "ファイル <path>" or "標準入力".
std::string InputName(const std::string& file);

// The bytes of FILE, or of standard input when `file` is empty or "-". Throws EFOpenError, or
// EFailure once more than `max_size` bytes came, before reading further:
// "<InputName> は上限の 64 MiB を超えるため読み込めません (the input exceeds 64 MiB)".
std::string ReadInput(const std::string& file, std::size_t max_size = kMaxFilterText);

// The whole of NAME, or of standard input for "-": a regular file, a pipe, a FIFO, /dev/stdin or a
// character device, read once from start to end. `what` names it in messages ("the key file").
// Throws EFOpenError (a folder included) and EFailure when it holds more than `limit` bytes.
std::string ReadWhole(const std::string& name, std::size_t limit, std::string_view what);

// The whole of what descriptor `fd` holds, read to its end and then closed; as ReadWhole.
std::string ReadDescriptor(int fd, std::size_t limit, std::string_view what);

// FILE, or standard input when `file` is empty or "-", read piece by piece.
class InputStream {
 public:
  // Opens the file. Throws EFOpenError (a folder included).
  explicit InputStream(const std::string& file);

  // Appends up to `max` bytes to `buffer`; returns false, appending nothing, at the end.
  // Throws EFOpenError for a file, EFailure for standard input.
  bool ReadMore(std::string& buffer, std::size_t max);

  // The file as it was when opened; nullptr for standard input.
  const FileInfo* file_info() const { return file_ ? &file_->info() : nullptr; }
  // The file as named; empty for standard input.
  const std::string& file() const { return name_; }

 private:
  std::optional<FileReader> file_;  // none for standard input
  std::string name_;
};

// The rest of `input` read whole, as ReadInput reads FILE.
std::string ReadInput(InputStream& input, std::size_t max_size = kMaxFilterText);

// Where a command's text goes: stdout, or FILE (-o FILE) through a plan of that one file
// (text/write_plan.h), so that FILE keeps its old content unless the whole text is written, and
// is not replaced when the input it is made from changed meanwhile. A FILE that is no file to
// replace (a character device such as /dev/null, a FIFO) is written directly; one that is
// standard output itself (/dev/stdout) is standard output.
class TextOutput {
 public:
  // `file` empty or "-": stdout. `input`, when it is a file, must still be the file it was when
  // opened for FILE to be replaced. Throws EPlanRefused when FILE may not be written (a folder,
  // a read-only file, a folder that takes no new name), EFCreateError when a device cannot be
  // opened.
  explicit TextOutput(const std::string& file, const InputStream* input = nullptr);
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;
  ~TextOutput();

  // True when the text goes to a terminal, to be read there.
  bool ToTerminal() const;

  // Throws EFailure (stdout) or EFCreateError (FILE).
  void Write(std::string_view bytes);

  // Puts FILE in place, or flushes stdout. Without Commit, FILE stays as it was.
  void Commit();

 private:
  std::optional<NamedFileWriter> file_;
  std::string device_name_;
  int device_ = -1;  // a device or FIFO written directly
};

// Writes to stdout / stderr; a failed write (a full disk, a closed pipe) throws EFailure naming
// the stream.
void WriteStdout(std::string_view bytes);
void WriteStderr(std::string_view bytes);
// UTF-8 `text` in the locale's code set, for a terminal (characters it lacks shown by their
// number); unchanged under UTF-8 and the C locale.
std::string ForTerminal(std::string_view utf8);

// Text typed at the terminal, in the locale's code set, as UTF-8 in `utf8` (which the caller may
// wipe); false, `utf8` empty, when it is no text in that code set.
bool FromTerminal(std::string_view text, std::string& utf8);

// Flushes stdout; throws EFailure when it fails.
void FlushStdout();

// One line of standard input without its line break; end of input ends it too. Reads byte by byte,
// so that nothing after the line is taken from a shared input. `ended`: a LF ended the line.
// Throws EFailure.
std::string ReadStdinLine(bool& ended);

// True when standard input / output is a terminal.
bool StdinIsTerminal();
bool StdoutIsTerminal();

// The language of kormo-cli's own messages: Japanese when the locale chosen for messages is a
// ja one (ja_JP.UTF-8, ja_JP.eucJP...), English otherwise, and English when that locale is not
// installed, as the system's own reasons then are. main() sets the shared commands' message
// language (text/message_language.h) from it. The report's texts and the heads of the file
// errors, which the window shows too, are the same in every locale.
bool JapaneseMessages();

// `english` or `japanese`, as JapaneseMessages() chooses.
std::string Tr(std::string_view english, std::string_view japanese);

// "dry run: nothing was written", the last word of a dry run.
std::string DryRunDone();

// "kormo-cli: <message>" and a line break on stderr, after what stdout holds so far.
void Say(std::string_view message);

// UTF-8 `text` as terminal lines: CR LF, a lone CR and a lone LF each end a line, every line ends
// with LF (so "a\r\n" is "a", then an empty line). Example: AppendTerminalLines("a\rb", out)
// appends "a\nb\n".
void AppendTerminalLines(std::string_view text, std::string& out);
std::string TerminalLines(std::string_view text);

}  // namespace kormo::cli
