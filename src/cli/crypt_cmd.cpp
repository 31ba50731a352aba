// kormo-cli encrypt / decrypt: the Encrypt page's batch over a list file's lines and the FILEs.
// The key comes from --key-file, KORMO_KEY or a prompt without echo, never from the command line.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "core/crypt_key.h"
#include "crypt/encrypt_command.h"
#include "text/file_io.h"
#include "text/show_path.h"
#include "text/stop_request.h"

namespace kormo::cli {
namespace {

// Status lines to stdout as terminal lines, unless quiet. The message box shows the status text
// again; the terminal shows it once.
class TerminalEncryptPort final : public EncryptPort {
 public:
  explicit TerminalEncryptPort(bool quiet) : quiet_(quiet) {}

  void SetStatus(std::string_view text) override {
    // The completion text comes once every file is in place; before it, none is changed.
    if (text == kEncryptDoneText) all_done_ = true;
    Print(text);
    last_status_ = text;
  }
  void ShowMessage(std::string_view text) override {
    if (text != last_status_) Print(text);
  }
  void WouldWrite(const std::filesystem::path& path) override { PrintWouldWrite(path); }
  // True once every file of the batch was replaced.
  bool all_done() const { return all_done_; }

 private:
  void Print(std::string_view text) const {
    if (quiet_) return;
    WriteStdout(TerminalLines(text));
    FlushStdout();
  }
  bool quiet_;
  std::string last_status_;
  bool all_done_ = false;
};

// The terminal's settings while echo is off, for the signal handler to put back.
struct termios g_saved_termios;
volatile sig_atomic_t g_echo_off = 0;
constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void RestoreAndResend(int sig) {
  const int saved_errno = errno;
  if (g_echo_off) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_termios);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  sigaction(sig, &dfl, &mine);
  // The signal is blocked while its handler runs; unblock it so that raise acts now: it ends the
  // program, or stops it (SIGTSTP) and returns once it is continued.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  sigaction(sig, &mine, nullptr);
  struct termios quiet = g_saved_termios;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (g_echo_off) tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  errno = saved_errno;
}

// Turns echo off for its lifetime and puts the terminal back however the prompt ends, a signal
// included.
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) {
      throw EFailure(std::string("cannot read the terminal settings: ") + std::strerror(errno));
    }
    struct sigaction sa {};
    sa.sa_handler = RestoreAndResend;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kPromptSignals); ++i)
      sigaction(kPromptSignals[i], &sa, &old_[i]);
    struct termios quiet = g_saved_termios;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    g_echo_off = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
      const int e = errno;
      Restore();
      throw EFailure(std::string("cannot turn off the echo of the terminal: ") + std::strerror(e));
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  ~EchoOff() { Restore(); }

 private:
  void Restore() {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_termios);
    g_echo_off = 0;
    for (std::size_t i = 0; i < std::size(kPromptSignals); ++i)
      sigaction(kPromptSignals[i], &old_[i], nullptr);
  }
  struct sigaction old_[std::size(kPromptSignals)]{};
};

// Reads one line typed at the terminal, its line break not included. Throws EFailure when the
// input ends before anything was typed.
std::string ReadTypedLine() {
  std::string line;
  char c = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFailure(std::string("cannot read the key: ") + std::strerror(errno));
    if (n == 0) {
      if (line.empty()) throw EFailure("no key was entered");
      break;
    }
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Asks for the key on the terminal without echo; enciphering asks twice, so that a typing slip
// cannot lock the files away under a key nobody knows. The answer is UTF-8 text.
std::string PromptForKey(bool twice) {
  std::string key;
  {
    // One span without echo for both questions: turning echo off again would drop what was
    // typed ahead.
    EchoOff echo_off;
    WriteStderr("Key: ");
    key = ReadTypedLine();
    WriteStderr("\n");
    if (twice) {
      WriteStderr("Key again: ");
      const std::string again = ReadTypedLine();
      WriteStderr("\n");
      if (again != key) throw EFailure("the two keys differ; nothing was done");
    }
  }
  return KeyFromText(key);
}

// The longest key read from a key file.
constexpr std::size_t kMaxKeyLine = std::size_t{64} << 10;

struct CryptArgs {
  std::string key_file;
  std::string key_encoding = "utf-8";
  std::string list;
  std::vector<std::string> files;
  bool quiet = false;
  bool dry_run = false;
};

// The key as cp932 bytes: the first line of the key file (UTF-8 text, or cp932 bytes with
// --key-encoding cp932), else KORMO_KEY (UTF-8), else the prompt. Text is converted exactly;
// KeyFromText's EInvalidKey refuses what cp932 cannot hold.
std::string ReadKey(const CryptArgs& line, TCryptMode mode) {
  if (!line.key_file.empty()) {
    KeyEncoding encoding = KeyEncoding::kUtf8;
    if (line.key_encoding == "cp932") {
      encoding = KeyEncoding::kCp932;
    } else if (line.key_encoding != "utf-8") {
      throw EUsageError("unknown key encoding: " + line.key_encoding + " (use utf-8 or cp932)");
    }
    // Only the first line is the key: a huge file without a line break is refused, not held.
    const std::string first = ReadFirstLine(line.key_file, kMaxKeyLine);
    if (first.size() > kMaxKeyLine) {
      throw EFailure("the first line of the key file " + ShowPath(line.key_file) +
                     " is longer than 64 KiB; a key is one short line");
    }
    return KeyFromFileBytes(first, encoding);
  }
  if (const char* env = std::getenv("KORMO_KEY")) return KeyFromText(env);
  if (::isatty(STDIN_FILENO)) return PromptForKey(mode == TCryptMode::cmEncrypt);
  throw EFailure("no key: give --key-file FILE or set KORMO_KEY, or run on a terminal to be asked");
}

int RunBatch(const CryptArgs& line, TCryptMode mode) {
  EncryptRequest request;
  request.mode = mode;
  if (!line.list.empty()) request.items = ReadFileList(line.list);
  request.items.insert(request.items.end(), line.files.begin(), line.files.end());
  if (request.items.empty()) throw EFailure(std::string(kNoItemsText));
  TerminalEncryptPort port(line.quiet);
  try {
    request.key = ReadKey(line, mode);
  } catch (const EInvalidKey&) {
    port.SetStatus(kNotConvertedText);
    throw;
  }
  request.header_key = HeaderKeyFromEnvironment();
  request.key_file = line.key_file;
  request.list_file = line.list;
  if (line.dry_run) {
    DryRunEncrypt(port, request);
    if (!line.quiet) Say("dry run: nothing was written");
    return kExitOk;
  }
  // From here on a signal or a closed standard output stops the batch while it prepares its
  // files, which leaves every file as it was, and the message says so.
  StopOnSignals stop_on_signals;
  try {
    RunEncryptBatch(port, request);
  } catch (const EStopped& e) {
    throw EStoppedBySignal(e.signal(), "stopped by " + SignalName(e.signal()) + ": " +
                                           BatchProgressText(request.items, e.done().size()));
  } catch (const EFailure& e) {
    // Only the status lines fail so: standard output is closed or full.
    throw EFailure(std::string(e.what()) + "; " +
                   BatchProgressText(request.items, port.all_done() ? request.items.size() : 0));
  }
  return kExitOk;
}

CommandRun DeclareBatch(CLI::App& parent, TCryptMode mode) {
  const bool encrypt = mode == TCryptMode::cmEncrypt;
  const std::string name = encrypt ? "encrypt" : "decrypt";
  auto line = std::make_shared<CryptArgs>();
  CLI::App* command = AddCommand(
      parent, name,
      encrypt ? "encipher files in place, keeping .bak backups"
              : "decipher files in place, keeping .bak backups",
      "The files are LISTFILE's lines, then the FILEs, in that order. The key is the first line\n"
      "of --key-file, else KORMO_KEY, else asked for without echo on a terminal; never an\n"
      "argument, where other users could read it. The key is text: a key file and KORMO_KEY\n"
      "are UTF-8 (a key file written on Windows: --key-encoding cp932), and a character that\n"
      "cp932 cannot hold is refused." +
          std::string(encrypt ? " At the prompt the key is asked for twice.\n" : "\n") +
          "KORMO_HEADER_KEY sets the header key.",
      {encrypt ? "kormo-cli encrypt -k key.txt talk.txt menu.txt"
               : "kormo-cli decrypt -k key.txt talk.txt menu.txt",
       encrypt ? "KORMO_KEY=secret kormo-cli encrypt --list files.txt"
               : "KORMO_KEY=secret kormo-cli decrypt --list files.txt"});
  CLI::Option* key_file =
      command
          ->add_option("-k,--key-file", line->key_file, "read the key from the first line of FILE")
          ->option_text("FILE");
  command
      ->add_option("--key-encoding", line->key_encoding,
                   "the key file is utf-8 text (the default) or cp932 bytes")
      ->option_text("ENC")
      ->needs(key_file);
  command->add_option("-l,--list", line->list, "take the files from LISTFILE, one path a line")
      ->option_text("LISTFILE");
  AddDryRun(*command, line->dry_run);
  AddQuiet(*command, line->quiet, "leave out the status lines");
  command->add_option("FILE", line->files,
                      "a file to " + std::string(encrypt ? "encipher" : "decipher"));
  return [line, mode] { return RunBatch(*line, mode); };
}

}  // namespace

CommandRun DeclareEncrypt(CLI::App& parent) { return DeclareBatch(parent, TCryptMode::cmEncrypt); }

CommandRun DeclareDecrypt(CLI::App& parent) { return DeclareBatch(parent, TCryptMode::cmDecrypt); }

}  // namespace kormo::cli
