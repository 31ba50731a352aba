// kormo-cli encrypt / decrypt: the Encrypt page's batch over a list file's lines and the FILEs.
// The key comes from --key-file, --key-fd, KORMO_KEY or a prompt without echo on the terminal
// (whatever standard input is), never from the command line.
#include <CLI/CLI.hpp>
#include <bsd/readpassphrase.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <algorithm>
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
  void WouldWrite(const std::filesystem::path& path) override {
    if (!quiet_) PrintWouldWrite(path);
  }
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

// Wipes the bytes of a key held in `key` when it goes.
struct WipeOnExit {
  std::string& key;
  ~WipeOnExit() { explicit_bzero(key.data(), key.size()); }
};

// The longest key typed at the prompt; a terminal's line holds no more anyway.
constexpr std::size_t kMaxTypedKey = 4096;

// One answer typed at the terminal without echo, wiped once it is no longer needed.
class TypedKey {
 public:
  TypedKey() = default;
  TypedKey(const TypedKey&) = delete;
  TypedKey& operator=(const TypedKey&) = delete;
  ~TypedKey() { explicit_bzero(buffer_, sizeof buffer_); }

  // Asks `prompt` on the controlling terminal, /dev/tty, whatever standard input is (a script's
  // pipe included), or on standard input when that is a terminal of its own; echo is off while
  // the key is typed and back however the prompt ends, a signal included. Throws EFailure when
  // there is no terminal to ask on or nothing was typed.
  std::string_view Ask(const std::string& prompt) {
    const std::string shown = ForTerminal(prompt);
    const char* answer = readpassphrase(shown.c_str(), buffer_, sizeof buffer_, RPP_REQUIRE_TTY);
    if (answer == nullptr && errno == ENOTTY && StdinIsTerminal()) {
      answer = readpassphrase(shown.c_str(), buffer_, sizeof buffer_, RPP_STDIN);
    }
    if (answer == nullptr && errno == ENOTTY) {
      throw EFailure(Tr(
          "no key: give --key-file FILE, --key-fd N or set KORMO_KEY, or run on a terminal to be "
          "asked",
          "鍵がありません: --key-file FILE か --key-fd N を指定するか KORMO_KEY を設定するか、"
          "端末で実行して入力してください"));
    }
    if (answer == nullptr) {
      throw EFailure(Tr("cannot read the key: ", "鍵を読めません: ") + std::strerror(errno));
    }
    const std::string_view key(answer);
    // A longer line would be cut short without a word, and the files locked under another key.
    if (key.size() > kMaxTypedKey) {
      throw EFailure(Tr("the key typed is longer than 4096 bytes; a key is one short line",
                        "入力された鍵が 4096 バイトを超えています。鍵は短い一行です"));
    }
    // The end of input and an empty line look the same here; the empty key enciphers nothing.
    if (key.empty()) throw EFailure(Tr("no key was entered", "鍵が入力されませんでした"));
    return key;
  }

 private:
  char buffer_[kMaxTypedKey + 2] = {};
};

// Asks for the key on the terminal without echo; enciphering asks twice, so that a typing slip
// cannot lock the files away under a key nobody knows. The answer is text in the terminal's code
// set (UTF-8, EUC-JP...).
std::string PromptForKey(bool twice) {
  TypedKey first;
  const std::string_view key = first.Ask(Tr("Key: ", "鍵: "));
  if (twice) {
    TypedKey second;
    if (second.Ask(Tr("Key again: ", "鍵 (もう一度): ")) != key)
      throw EFailure(
          Tr("the two keys differ; nothing was done", "二つの鍵が違います。何もしていません"));
  }
  std::string utf8;
  const WipeOnExit wipe{utf8};
  if (!FromTerminal(key, utf8)) {
    throw EFailure(Tr("the key typed is no text in the terminal's code set",
                      "入力された鍵が端末の文字コードの文字列として正しくありません"));
  }
  return KeyFromText(utf8);
}

// The longest key read from a key file.
constexpr std::size_t kMaxKeyLine = std::size_t{64} << 10;

struct CryptArgs {
  std::string key_file;
  std::optional<int> key_fd;
  std::string key_encoding;  // empty: utf-8
  std::string list;
  bool null = false;
  std::vector<std::string> files;
  bool quiet = false;
  bool dry_run = false;
};

// Only the first line of a key source is the key: a source without a line break in its first
// 64 KiB is refused, not taken as one huge key.
std::string FirstLineKey(const std::string& bytes, const std::string& source,
                         KeyEncoding encoding) {
  const std::size_t end = bytes.find_first_of("\r\n");
  if ((end == std::string::npos ? bytes.size() : end) > kMaxKeyLine) {
    throw EFailure(
        Tr("the first line of " + source + " is longer than 64 KiB; a key is one short line",
           source + "の最初の行が 64 KiB を超えています。鍵は短い一行です"));
  }
  return KeyFromFileBytes(bytes, encoding);
}

// The key as cp932 bytes: the first line of the key file or of what descriptor N holds (UTF-8
// text, or cp932 bytes with --key-encoding cp932), else KORMO_KEY (UTF-8), else the prompt. Text
// is converted exactly; KeyFromText's EInvalidKey refuses what cp932 cannot hold.
std::string ReadKey(const CryptArgs& args, TCryptMode mode) {
  if (!args.key_encoding.empty() && !args.key_fd && args.key_file.empty()) {
    throw EUsageError(Tr("--key-encoding needs --key-file or --key-fd",
                         "--key-encoding は --key-file か --key-fd と合わせて使います"));
  }
  const KeyEncoding encoding =
      args.key_encoding == "cp932" ? KeyEncoding::kCp932 : KeyEncoding::kUtf8;
  if (args.key_fd) {
    return FirstLineKey(ReadDescriptor(*args.key_fd, kMaxKeySource, Tr("the key", "鍵")),
                        Tr("the key from descriptor " + std::to_string(*args.key_fd),
                           "ディスクリプタ " + std::to_string(*args.key_fd) + " の鍵"),
                        encoding);
  }
  if (!args.key_file.empty()) {
    return FirstLineKey(ReadWhole(args.key_file, kMaxKeySource, Tr("the key file", "鍵ファイル")),
                        Tr("the key file ", "鍵ファイル ") + ShowPath(args.key_file), encoding);
  }
  if (const char* env = std::getenv("KORMO_KEY")) return KeyFromText(env);
  return PromptForKey(mode == TCryptMode::cmEncrypt);
}

// The items of the list file (or of standard input for "-"): one a line, or with --null each
// ended by a NUL, as find -print0 writes them; by the Encrypt page's rules and limits.
std::vector<std::string> ReadList(const CryptArgs& args) {
  const std::string bytes =
      ReadWhole(args.list, kMaxListFileSize, Tr("the list file", "リストファイル"));
  return FileListFromBytes(bytes, args.null ? ListSeparator::kNul : ListSeparator::kLineBreak,
                           args.list);
}

int RunBatch(const CryptArgs& args, TCryptMode mode) {
  EncryptRequest request;
  // The key's bytes are wiped once the batch is over, however it ends.
  const WipeOnExit wipe_key{request.key};
  request.mode = mode;
  if (args.list == "-" && (args.key_file == "-" || args.key_fd == 0)) {
    throw EUsageError(Tr("standard input can give the key or the list, not both",
                         "標準入力から読めるのは鍵かリストのどちらか一つです"));
  }
  if (!args.list.empty()) request.items = ReadList(args);
  request.items.insert(request.items.end(), args.files.begin(), args.files.end());
  if (request.items.empty()) throw EFailure(std::string(kNoItemsText));
  TerminalEncryptPort port(args.quiet);
  try {
    request.key = ReadKey(args, mode);
  } catch (const EInvalidKey&) {
    port.SetStatus(NotConvertedText());
    throw;
  }
  request.header_key = HeaderKeyFromEnvironment();
  request.key_file = args.key_file;
  request.list_file = args.list;
  request.dry_run = args.dry_run;
  if (args.dry_run) {
    RunEncryptBatch(port, request);
    if (!args.quiet) Say(DryRunDone());
    return kExitOk;
  }
  // From here on a signal or a closed standard output stops the batch while it prepares its
  // files, which leaves every file as it was, and the message says so.
  StopOnSignals stop_on_signals;
  try {
    RunEncryptBatch(port, request);
  } catch (const EStopped& e) {
    throw EStoppedBySignal(
        e.signal(), StoppedBy(e.signal()) + BatchProgressText(request.items, e.done().size()));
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
  auto args = std::make_shared<CryptArgs>();
  CLI::App* command = AddCommand(
      parent, name,
      encrypt ? "encipher files in place, keeping .bak backups"
              : "decipher files in place, keeping .bak backups",
      "The files are LISTFILE's lines, then the FILEs, in that order. The key is the first line\n"
      "of --key-file (a pipe too) or of --key-fd's descriptor, else KORMO_KEY, else asked for\n"
      "without echo on the terminal (even while stdin is a pipe); never an argument, where\n"
      "other users could read it. The key is text: a key file and KORMO_KEY are UTF-8\n"
      "(a key file written on Windows: --key-encoding cp932), and a character that\n"
      "cp932 cannot hold is refused." +
          std::string(encrypt ? " At the prompt the key is asked for twice.\n" : "\n") +
          "KORMO_HEADER_KEY sets the header key.",
      {encrypt ? "kormo-cli encrypt -k key.txt talk.txt menu.txt"
               : "kormo-cli decrypt -k key.txt talk.txt menu.txt",
       encrypt ? "KORMO_KEY=secret kormo-cli encrypt --list files.txt"
               : "KORMO_KEY=secret kormo-cli decrypt --list files.txt"});
  CLI::Option* key_file =
      command
          ->add_option("-k,--key-file", args->key_file, "read the key from the first line of FILE")
          ->option_text("FILE");
  command
      ->add_option("--key-fd", args->key_fd,
                   "read the key from the first line of what descriptor N holds")
      ->option_text("N")
      ->check(CLI::Validator(
          [](const std::string& value) -> std::string {
            const bool digits = !value.empty() && value.size() <= 9 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            return digits ? ""
                          : Tr(value + " is no descriptor number (0, 1, 2...)",
                               value + " はディスクリプタの番号 (0, 1, 2...) ではありません");
          },
          "N"))
      ->excludes(key_file);
  LimitTo(*command
               ->add_option("--key-encoding", args->key_encoding,
                            "the key file is utf-8 text (the default) or cp932 bytes")
               ->option_text("ENC"),
          {"utf-8", "cp932"});
  CLI::Option* list = command
                          ->add_option("-l,--list", args->list,
                                       "take the files from LISTFILE (\"-\": standard input), "
                                       "one path a line")
                          ->option_text("LISTFILE");
  command
      ->add_flag("-0,--null", args->null, "LISTFILE's paths each end with a NUL, not a line break")
      ->needs(list);
  AddDryRun(*command, args->dry_run);
  AddQuiet(*command, args->quiet, "leave out the status lines and a dry run's list of files");
  command->add_option("FILE", args->files,
                      "a file to " + std::string(encrypt ? "encipher" : "decipher"));
  return [args, mode] { return RunBatch(*args, mode); };
}

}  // namespace

CommandRun DeclareEncrypt(CLI::App& parent) { return DeclareBatch(parent, TCryptMode::cmEncrypt); }

CommandRun DeclareDecrypt(CLI::App& parent) { return DeclareBatch(parent, TCryptMode::cmDecrypt); }

}  // namespace kormo::cli
