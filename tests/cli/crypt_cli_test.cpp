// kormo-cli encrypt / decrypt: where the key comes from, the batch's lines on stdout, failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"

namespace {

namespace fs = std::filesystem;
using kormo::testing::RunCli;

// A std::string rather than a char pointer, so that a string literal can be joined to it with +.
// Decrypting ends with a different first line, which its test spells out.
const std::string kDoneLines = "暗号化が終了しました\n拡張子 .bak のファイルがバックアップです\n";

// Runs `argv` in `cwd` with stdin, stdout and stderr as the test's; returns its exit status.
int RunProgram(std::vector<std::string> argv_s, const fs::path& cwd) {
  std::vector<char*> argv = kormo::testing::ArgvOf(argv_s);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(99);
    execv(argv[0], argv.data());
    _exit(98);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Fixture giving each test its own temporary folder and an environment without keys. Tests pass
// file names relative to that folder and run the program with it as the working folder.
class CryptCli : public testing::Test {
 protected:
  void SetUp() override {
    // A key exported in the shell that started the tests would be inherited by the program and
    // hide the "no key" cases. Tests that want a key set it for the single run.
    unsetenv("KORMO_KEY");
    unsetenv("KORMO_HEADER_KEY");
  }
  void Write(const std::string& name, const std::string& bytes) const {
    kormo::testing::WriteRaw(dir_ / name, bytes);
  }
  std::string Read(const std::string& name) const { return kormo::testing::ReadRaw(dir_ / name); }

  // Must stay declared before dir_, whose initializer calls tmp_.path(): members are initialized
  // in declaration order.
  kormo::testing::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
};

TEST_F(CryptCli, EncryptsListThenFilesAndDecryptsBack) {
  Write("a.txt", "abc\n");
  Write("b.txt", "x\ty\r\n");
  Write("list", "a.txt\r\n");
  Write("key", "A\nnot the key\n");  // only the first line counts
  // Items from the list come before those on the command line, hence a.txt before b.txt in the
  // output.
  auto r = RunCli({"encrypt", "--key-file", "key", "--list", "list", "b.txt"}, "", {}, dir_);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Encrypting: a.txt\nEncrypting: b.txt\n" + kDoneLines);
  EXPECT_EQ(r.err, "");
  // With this key the body bytes move up by five: "abc" becomes "fgh", and x and y become } and ~
  // in b.txt while the tab stays. The header is "encrypted" plus the enciphered key, here A turned
  // into D. The lone LF of the input comes out as CR LF.
  EXPECT_EQ(Read("a.txt"), "encryptedD\r\nfgh\r\n");
  EXPECT_EQ(Read("b.txt"), "encryptedD\r\n}\t~\r\n");
  // The backup holds the original bytes, so it still has the bare LF.
  EXPECT_EQ(Read("a.bak"), "abc\n");

  // Deciphering with plain "A" from the environment also proves that the second line of the key
  // file was not part of the key.
  r = RunCli({"decrypt", "a.txt", "b.txt"}, "", {"KORMO_KEY=A"}, dir_);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Decrypting: a.txt\nDecrypting: b.txt\n"
            "復号が終了しました\n拡張子 .bak のファイルがバックアップです\n");
  // The round trip restores the text but not the line ending: the file began with LF and ends with
  // CR LF.
  EXPECT_EQ(Read("a.txt"), "abc\r\n");
  EXPECT_EQ(Read("b.txt"), "x\ty\r\n");
}

TEST_F(CryptCli, WhereTheKeyComesFrom) {
  struct Case {
    const char* name;
    std::string key_file;  // written as "key" and passed when not empty-named
    bool pass_key_file;
    std::vector<std::string> env;
    std::string header;  // first line of the enciphered file
  };
  // The header shows which key was used. Its first byte is the key's first byte plus 3 under the
  // default header key, so A gives D, B gives E, and the cp932 byte 0x8C gives 0x8F. Another
  // header key changes that step, and A becomes P.
  const Case cases[] = {
      {"key file wins over KORMO_KEY", "A\r\n", true, {"KORMO_KEY=B"}, "encryptedD"},
      {"KORMO_KEY", "", false, {"KORMO_KEY=B"}, "encryptedE"},
      {"KORMO_KEY is UTF-8", "", false, {"KORMO_KEY=鍵"}, "encrypted\x8F\xB3"},
      {"KORMO_HEADER_KEY sets the header key", "A", true, {"KORMO_HEADER_KEY=Key"}, "encryptedP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left the file enciphered, so it is written afresh.
    Write("f.txt", "line\r\n");
    Write("key", c.key_file);
    std::vector<std::string> args = {"encrypt"};
    if (c.pass_key_file) args.insert(args.end(), {"--key-file", "key"});
    args.push_back("f.txt");
    auto r = RunCli(args, "", c.env, dir_);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string text = Read("f.txt");
    // The header line ends at the first CR LF, and the rest of the file is not compared here.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), c.header);
  }
}

// The same characters are the same key whatever they come from: a UTF-8 key file (with or without
// a byte-order mark), KORMO_KEY, or a key file of cp932 bytes read with --key-encoding cp932.
TEST_F(CryptCli, TheSameWordFromEverySourceGivesTheSameFile) {
  struct Case {
    const char* name;
    std::vector<std::string> key_args;
    std::string key_file;
    std::string env;
  };
  const Case cases[] = {
      {"KORMO_KEY", {}, "", "KORMO_KEY=鍵key"},
      {"utf-8 key file", {"--key-file", "key"}, "鍵key\n", ""},
      {"utf-8 key file with a byte-order mark", {"-k", "key"}, "\xEF\xBB\xBF鍵key\r\n", ""},
      {"cp932 key file",
       {"-k", "key", "--key-encoding", "cp932"},
       "\x8C\xAE"
       "key\r\n",
       ""},
  };
  // Holds the first case's result, against which the later sources are compared byte for byte.
  std::string first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("f.txt", "line one\r\nline two\r\n");
    Write("key", c.key_file);
    std::vector<std::string> args = {"encrypt"};
    args.insert(args.end(), c.key_args.begin(), c.key_args.end());
    args.push_back("f.txt");
    // An empty env means the variable is not set at all, which is not the same as setting it to an
    // empty key.
    auto r =
        RunCli(args, "", c.env.empty() ? std::vector<std::string>{} : std::vector{c.env}, dir_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    if (first.empty()) first = Read("f.txt");
    EXPECT_EQ(Read("f.txt"), first);
  }
  // The key is enciphered as cp932 whatever encoding it came in: 鍵 is 8C AE there and becomes 8F
  // B3. The fixed text is needed as well, since equal files alone would not show that the right
  // bytes were used.
  EXPECT_EQ(first.substr(0, first.find('\r')), "encrypted\x8F\xB3swz");
}

// Keys and lists from wherever a script has them: pipes, /dev/stdin, a descriptor, "-", lists
// that find -print0 wrote. Each line runs in bash in the test's folder, where a.txt and b.txt are
// plain; the key "A" enciphers them as the first test shows.
TEST_F(CryptCli, KeysAndListsFromPipesAndDescriptors) {
  struct Case {
    const char* name;
    std::string shell;  // "kormo-cli" stands for the program
    int exit_code;
    bool a_enciphered, b_enciphered;
    std::string err_has;
  };
  const Case cases[] = {
      {"-k from a pipe (process substitution)", "kormo-cli encrypt -q -k <(echo A) a.txt", 0, true,
       false, ""},
      {"-k /dev/stdin", "echo A | kormo-cli encrypt -q -k /dev/stdin a.txt", 0, true, false, ""},
      {"-k from a FIFO", "mkfifo k && (echo A > k &) && kormo-cli encrypt -q -k k a.txt", 0, true,
       false, ""},
      {"--key-fd", "kormo-cli encrypt -q --key-fd 3 a.txt 3< <(printf 'A\\r\\nx')", 0, true, false,
       ""},
      {"--key-fd with --key-encoding",
       "kormo-cli encrypt -q --key-fd 3 --key-encoding cp932 a.txt 3<<<A", 0, true, false, ""},
      {"--key-fd not open", "kormo-cli encrypt -q --key-fd 7 a.txt", 2, false, false,
       "kormo-cli: cannot read the key from descriptor 7: Bad file descriptor\n"},
      {"--key-fd and -k", "kormo-cli encrypt -q --key-fd 0 -k k a.txt", 1, false, false,
       "excludes"},
      {"a key file too large",
       "head -c 2000000 /dev/zero | kormo-cli encrypt -q -k /dev/stdin a.txt", 2, false, false,
       "kormo-cli: the key file holds more than 1 MiB; nothing was done\n"},
      {"-l -", "printf 'a.txt\\nb.txt\\n' | KORMO_KEY=A kormo-cli encrypt -q -l -", 0, true, true,
       ""},
      {"-l from a pipe", "KORMO_KEY=A kormo-cli encrypt -q -l <(echo b.txt)", 0, false, true, ""},
      {"-0: a NUL-separated list",
       "printf 'a.txt\\0b.txt\\0' | KORMO_KEY=A kormo-cli encrypt -q -0 -l -", 0, true, true, ""},
      {"a NUL in a line list is refused",
       "printf 'a.txt\\0b.txt\\0' | KORMO_KEY=A kormo-cli encrypt -q -l -", 2, false, false,
       "kormo-cli: the list file - holds a NUL byte and is not read\n"},
      {"-0 without a list", "KORMO_KEY=A kormo-cli encrypt -q -0 a.txt", 1, false, false,
       "--null requires --list"},
      {"a header key that is no UTF-8 names KORMO_HEADER_KEY",
       "KORMO_HEADER_KEY=$'\\xff' KORMO_KEY=A kormo-cli encrypt -q a.txt", 2, false, false,
       "kormo-cli: the header key in KORMO_HEADER_KEY cannot be used: the key is no valid UTF-8\n"},
      {"the prompt needs a terminal; with none, the hint", "kormo-cli encrypt -q a.txt < /dev/null",
       2, false, false,
       "kormo-cli: no key: give --key-file FILE, --key-fd N or set KORMO_KEY, or run on a "
       "terminal to be asked\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("a.txt", "abc\n");
    Write("b.txt", "x\ty\r\n");
    fs::remove(dir_ / "k");
    std::string line = c.shell;
    const std::string program = KORMO_CLI_PATH;
    for (std::size_t at = 0; (at = line.find("kormo-cli", at)) != std::string::npos;) {
      line.replace(at, 9, program);
      at += program.size();
    }
    // A new session: no controlling terminal for the prompt to find.
    const auto r = RunProgram({"/usr/bin/setsid", "-w", "/bin/bash", "-c", line + " 2>err"}, dir_);
    EXPECT_EQ(r, c.exit_code);
    const std::string err = Read("err");
    EXPECT_NE(err.find(c.err_has), std::string::npos) << err;
    EXPECT_EQ(Read("a.txt"), c.a_enciphered ? "encryptedD\r\nfgh\r\n" : "abc\n");
    EXPECT_EQ(Read("b.txt"), c.b_enciphered ? "encryptedD\r\n}\t~\r\n" : "x\ty\r\n");
  }
}

// The plain backup of a private file stays private, and a link at its name is replaced.
TEST_F(CryptCli, BackupIsPrivateAndReplacesALink) {
  Write("a.txt", "plain\r\n");
  // The mode is set before the run because the backup is expected to be as closed as the file it
  // copies.
  ASSERT_EQ(chmod((dir_ / "a.txt").c_str(), 0600), 0);
  Write("b.txt", "plain\r\n");
  Write("target", "not yours");
  // Writing through this link would put the plain text into "target". The checks below want the
  // link gone, a real backup in its place and the target unchanged.
  fs::create_symlink(dir_ / "target", dir_ / "b.bak");
  auto r = RunCli({"encrypt", "a.txt", "b.txt"}, "", {"KORMO_KEY=A"}, dir_);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Compares the whole mode, so one extra permission for group or others fails the test.
  EXPECT_EQ(fs::status(dir_ / "a.bak").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::is_symlink(dir_ / "b.bak"));
  EXPECT_EQ(Read("b.bak"), "plain\r\n");
  EXPECT_EQ(Read("target"), "not yours");
}

TEST_F(CryptCli, Failures) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_code;
    std::string out;
    std::string err_has;
  };
  const Case cases[] = {
      {"no items", {"encrypt"}, {}, 2, "", "kormo-cli: 項目がありません\n"},
      {"empty list file",
       {"decrypt", "--list", "empty"},
       {},
       2,
       "",
       "kormo-cli: 項目がありません\n"},
      {"no key without a terminal", {"encrypt", "one.txt"}, {}, 2, "", "kormo-cli: no key"},
      {"key file missing",
       {"encrypt", "--key-file", "nokey", "one.txt"},
       {},
       2,
       "",
       "kormo-cli: ファイル nokey は開けません: No such file or directory\n"},
      {"list file missing",
       {"encrypt", "--list", "nolist"},
       {"KORMO_KEY=A"},
       2,
       "",
       "kormo-cli: ファイル nolist は開けません: No such file or directory\n"},
      {"no key option on the command line",
       {"encrypt", "--key", "A", "one.txt"},
       {},
       1,
       "",
       "unknown option: --key"},
      {"key with a line break",
       {"encrypt", "one.txt"},
       {"KORMO_KEY=a\nb"},
       2,
       "nothing was converted\n",
       "kormo-cli: a key may not hold a line break or a NUL byte\n"},
      {"missing file in the middle: found before anything is written",
       {"encrypt", "one.txt", "missing.txt", "two.txt"},
       {"KORMO_KEY=A"},
       2,
       "nothing was converted (1 problem)\n",
       "kormo-cli: no file was converted, for these problems:\n"
       "ファイル missing.txt は開けません: No such file or directory\n"},
      {"a key file without a line break in its first 64 KiB",
       {"encrypt", "--key-file", "long.key", "one.txt"},
       {},
       2,
       "",
       "kormo-cli: the first line of the key file long.key is longer than 64 KiB"},
      {"empty key file: the empty key does not encrypt",
       {"encrypt", "--key-file", "empty", "one.txt"},
       {"KORMO_KEY=B"},
       2,
       "nothing was converted\n",
       "kormo-cli: enter a key to encipher"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("one.txt", "1\r\n");
    Write("two.txt", "2\r\n");
    Write("empty", "");
    Write("long.key", std::string((64 << 10) + 1, 'k'));
    fs::remove(dir_ / "one.bak");
    auto r = RunCli(c.args, "", c.env, dir_);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    EXPECT_EQ(Read("two.txt"), "2\r\n");
    EXPECT_EQ(Read("one.txt"), "1\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "one.bak"));
  }
}

// Every refusal of the batch: exit 2, every problem on stderr, no file or ".bak" touched.
TEST_F(CryptCli, RefusedBatchesWriteNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string key;  // KORMO_KEY
    std::vector<std::string> err_has;
  };
  const Case cases[] = {
      {"decrypt with a wrong key",
       {"decrypt", "enc.txt"},
       "B",
       {"enc.txt is enciphered with another key"}},
      {"decrypt a plain file", {"decrypt", "a.txt"}, "A", {"a.txt is not enciphered"}},
      {"encrypt twice with one key",
       {"encrypt", "enc.txt"},
       "A",
       {"enc.txt is enciphered with this key already"}},
      {"encrypt with the empty key", {"encrypt", "a.txt"}, "", {"enter a key to encipher"}},
      {"one file twice",
       {"encrypt", "a.txt", "./a.txt"},
       "A",
       {"./a.txt is the same file as the earlier item a.txt"}},
      {"a key character outside cp932",
       {"encrypt", "a.txt"},
       "caf\xC3\xA9",
       {"the key's character 'é' (U+00E9) is not in cp932 (Shift_JIS)"}},
      {"the same in a key file", {"encrypt", "-k", "utf8.key", "a.txt"}, "", {"'é' (U+00E9)"}},
      {"cp932 bytes in a key file read as UTF-8",
       {"decrypt", "-k", "cp932.key", "enc.txt"},
       "",
       {"the key is no valid UTF-8"}},
      {"a shared backup name and a plain file, both listed",
       {"decrypt", "enc.txt", "enc.htm", "a.txt"},
       "A",
       {"the backup enc.bak of the file enc.htm", "a.txt is not enciphered"}},
      {"a read-only second item, root or not",
       {"encrypt", "a.txt", "ro.txt"},
       "A",
       {"ro.txt is read-only"}},
      {"the key file and the list file among the items",
       {"encrypt", "-k", "plain.key", "-l", "list", "plain.key"},
       "",
       {"list is the list file", "plain.key is the key file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write("a.txt", "plain\r\n");
    Write("a.bak", "older backup\r\n");
    Write("enc.txt", "encryptedD\r\nk\r\n");
    Write("enc.htm", "encryptedD\r\nk\r\n");
    Write("utf8.key", "caf\xC3\xA9\n");
    Write("cp932.key", "\x8C\xAE\n");
    Write("plain.key", "A\n");
    Write("list", "a.txt\nlist\n");
    Write("ro.txt", "read only\r\n");
    fs::permissions(dir_ / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    auto r = RunCli(c.args, "", {"KORMO_KEY=" + c.key}, dir_);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out.rfind("nothing was converted", 0), 0u) << r.out;
    for (const std::string& part : c.err_has) {
      EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    }
    // The dry run is the same plan: the same lines, the same status.
    std::vector<std::string> dry_args = c.args;
    dry_args.insert(dry_args.begin() + 1, "-n");
    const auto dry = RunCli(dry_args, "", {"KORMO_KEY=" + c.key}, dir_);
    EXPECT_EQ(dry.exit_code, r.exit_code);
    EXPECT_EQ(dry.out, r.out);
    EXPECT_EQ(dry.err, r.err);
    EXPECT_EQ(Read("list"), "a.txt\nlist\n");
    EXPECT_EQ(Read("plain.key"), "A\n");
    EXPECT_EQ(Read("a.txt"), "plain\r\n");
    EXPECT_EQ(Read("a.bak"), "older backup\r\n");
    EXPECT_EQ(Read("enc.txt"), "encryptedD\r\nk\r\n");
    EXPECT_EQ(Read("enc.htm"), "encryptedD\r\nk\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "enc.bak"));
  }
  // The empty key still deciphers what older versions enciphered with it.
  Write("old.txt", "encrypted\r\nx\r\n");
  auto r = RunCli({"decrypt", "old.txt"}, "", {"KORMO_KEY="}, dir_);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Read("old.txt"), "x\r\n");
}

// A list written by `find -print0` is refused as a whole, not read up to its first NUL.
TEST_F(CryptCli, AListHoldingNulIsRefused) {
  Write("a.txt", "a\r\n");
  Write("b.txt", "b\r\n");
  Write("list", std::string("a.txt\0b.txt\0", 12));
  const auto r = RunCli({"encrypt", "-l", "list"}, "", {"KORMO_KEY=A"}, dir_);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kormo-cli: the list file list holds a NUL byte and is not read\n");
  EXPECT_EQ(Read("a.txt"), "a\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "a.bak"));
}

// The key typed at the terminal: no echo, and the terminal's echo is back however the prompt
// ends. The terminal is asked even when standard input and standard error are not it (a script's
// pipe): what standard input holds is never taken for the key. Each answer is typed once its
// question shows.
TEST_F(CryptCli, PromptsWithoutEchoAndRestoresTheTerminal) {
  struct Case {
    const char* name;
    const char* command;
    std::string before;
    std::vector<std::string> typed;  // one answer a question
    int exit_code;                   // 128 + signal when killed
    std::string file_after;
    bool piped = false;  // standard input from a file holding another key, standard error to a file
    std::string said{};  // on the terminal after the questions, when not piped
  };
  const Case cases[] = {
      {"key typed twice", "encrypt", "1\r\n", {"A\n", "A\n"}, 0, "encryptedD\r\n6\r\n"},
      {"the two keys differ",
       "encrypt",
       "1\r\n",
       {"A\n", "B\n"},
       2,
       "1\r\n",
       false,
       "kormo-cli: the two keys differ; nothing was done"},
      {"a key character outside cp932",
       "encrypt",
       "1\r\n",
       {"caf\xC3\xA9\n", "caf\xC3\xA9\n"},
       2,
       "1\r\n"},
      {"decrypt asks once", "decrypt", "encryptedD\r\n6\r\n", {"A\n"}, 0, "1\r\n"},
      {"end of input",
       "encrypt",
       "1\r\n",
       {"\x04"},
       2,
       "1\r\n",
       false,
       "kormo-cli: no key was entered"},
      {"an empty line",
       "decrypt",
       "encryptedD\r\n6\r\n",
       {"\n"},
       2,
       "encryptedD\r\n6\r\n",
       false,
       "kormo-cli: no key was entered"},
      {"interrupted", "encrypt", "1\r\n", {"\x03"}, 128 + SIGINT, "1\r\n"},
      {"interrupted at the second question",
       "encrypt",
       "1\r\n",
       {"A\n", "\x03"},
       128 + SIGINT,
       "1\r\n"},
      {"stdin piped: asked on the terminal",
       "encrypt",
       "1\r\n",
       {"A\n", "A\n"},
       0,
       "encryptedD\r\n6\r\n",
       true},
      {"stdin piped, interrupted",
       "decrypt",
       "encryptedD\r\n6\r\n",
       {"\x03"},
       128 + SIGINT,
       "encryptedD\r\n6\r\n",
       true},
  };
  Write("piped", "B\nB\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("one.txt", c.before);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_name = ptsname(master);
    const int watch = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watch, 0);
    const std::string out_path = (dir_ / "stdout").string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setsid();
      const int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int in = open((dir_ / "piped").c_str(), O_RDONLY);
      const int err = open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (slave < 0 || out < 0 || in < 0 || err < 0 || chdir(dir_.c_str()) != 0) _exit(99);
      dup2(c.piped ? in : slave, 0);
      dup2(out, 1);
      dup2(c.piped ? err : slave, 2);
      close(master);
      close(watch);
      execl(KORMO_CLI_PATH, KORMO_CLI_PATH, c.command, "one.txt", static_cast<char*>(nullptr));
      _exit(98);
    }
    auto echo_on = [&] {
      termios t{};
      tcgetattr(watch, &t);
      return (t.c_lflag & ECHO) != 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char buf[256];
    // The question shows once echo is off and what was typed before is thrown away; an interrupt
    // key typed earlier would also throw away output the terminal still holds.
    const char* const questions[] = {"Key: ", "Key again: "};
    for (std::size_t i = 0; i < c.typed.size(); ++i) {
      while (shown.find(questions[i]) == std::string::npos &&
             std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
          shown.append(buf, static_cast<std::size_t>(n));
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
      EXPECT_FALSE(echo_on()) << "echo on while asking";
      ASSERT_EQ(write(master, c.typed[i].data(), c.typed[i].size()),
                static_cast<ssize_t>(c.typed[i].size()));
    }
    // The interrupt key typed the moment the question shows can come before the prompt reads the
    // terminal; readpassphrase then sees it only with the next key, as a user sees by pressing it
    // again. The test presses it again, every tenth of a second, until the program ends; a program
    // that never ends is killed at the deadline and fails the case, rather than hanging the suite.
    const bool interrupts = !c.typed.empty() && c.typed.back() == "\x03";
    int status = 0;
    pid_t ended = 0;
    const auto end_by = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < end_by) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Whether it still reaches the program, the next look tells.
      if (interrupts) {
        [[maybe_unused]] const ssize_t n = write(master, "\x03", 1);
      }
    }
    if (ended == 0) {
      ADD_FAILURE() << "the program did not end";
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    EXPECT_EQ(code, c.exit_code);
    EXPECT_TRUE(echo_on()) << "terminal left without echo";
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
      shown.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(shown.find("Key: "), 0u) << shown;
    if (c.exit_code == 0) {
      EXPECT_EQ(shown.find("Key again: ") != std::string::npos,
                std::string_view(c.command) == "encrypt")
          << shown;
    }
    EXPECT_EQ(shown.find('A'), std::string::npos) << "the key was echoed: " << shown;
    EXPECT_EQ(shown.find("caf"), std::string::npos) << "the key was echoed: " << shown;
    if (!c.said.empty()) {
      EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
    }
    if (c.piped) {
      EXPECT_EQ(Read("stderr").find("Key"), std::string::npos) << Read("stderr");
    }
    EXPECT_EQ(Read("one.txt"), c.file_after);
    close(watch);
    close(master);
  }
}

// On a terminal whose locale is EUC-JP the questions come in EUC-JP and the key typed is read as
// EUC-JP text: it enciphers as the same word given as UTF-8 in KORMO_KEY does.
TEST_F(CryptCli, ThePromptSpeaksTheTerminalsCodeSet) {
  kormo::testing::TempDir locales;
  if (!kormo::testing::MakeLocale(locales, "ja_JP", "EUC-JP", "ja_JP.eucJP")) {
    GTEST_SKIP() << "localedef cannot make ja_JP.eucJP here";
  }
  Write("typed.txt", "1\r\n");
  Write("given.txt", "1\r\n");
  ASSERT_EQ(RunCli({"encrypt", "-q", "given.txt"}, "", {"KORMO_KEY=鍵"}, dir_).exit_code, 0);
  const std::string question = "\xB8\xB0: ";                                  // "鍵: " in EUC-JP
  const std::string again = "\xB8\xB0 (\xA4\xE2\xA4\xA6\xB0\xEC\xC5\xD9): ";  // "鍵 (もう一度): "
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_name = ptsname(master);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    if (slave < 0 || chdir(dir_.c_str()) != 0) _exit(99);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    setenv("LOCPATH", locales.path().c_str(), 1);
    setenv("LC_ALL", "ja_JP.eucJP", 1);
    execl(KORMO_CLI_PATH, KORMO_CLI_PATH, "encrypt", "-q", "typed.txt",
          static_cast<char*>(nullptr));
    _exit(98);
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string shown;
  char buf[256];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (const std::string& prompt : {question, again}) {
    while (shown.find(prompt) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        shown.append(buf, static_cast<std::size_t>(n));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    ASSERT_EQ(write(master, "\xB8\xB0\n", 3), 3);  // "鍵" in EUC-JP
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_NE(shown.find(again), std::string::npos) << shown;
  EXPECT_EQ(Read("typed.txt"), Read("given.txt"));
}

}  // namespace
