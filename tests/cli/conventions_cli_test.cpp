// kormo-cli as a Unix tool, one table for every command: results on stdout only, everything said
// to the user on stderr, -o through the atomic save, -q, encodings, and the tree as a run leaves
// it.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "temp_dir.h"
#include "text/cp932.h"

namespace {

namespace fs = std::filesystem;
using kormo::EncodeCp932;
using kormo::testing::ReadRaw;
using kormo::testing::RunCli;
using kormo::testing::TempDir;
using kormo::testing::WriteRaw;

const std::string kTalk = EncodeCp932(u"{Topic}あ\r\nface.gif\r\n");
const std::string kTalkMigrated = EncodeCp932(u"{Topic}あ\r\nface.bmp\r\n");
// A 2.00 base file naming the folder "Chara" and its data files talk.txt, t1.txt ... t6.txt.
const std::string kBaseFile =
    "Kormo 2.00\r\nAlice\r\nChara\\\r\ntalk.txt\r\nt1.txt\r\nt2.txt\r\nt3.txt\r\nt4.txt\r\n"
    "t5.txt\r\nt6.txt\r\nface.gif\r\n";
constexpr const char* kTalkReport = "Line0: \n廃止されたタグ{Topic}\n";
constexpr const char* kUtf8Hint =
    "kormo-cli: the input looks like UTF-8, not cp932: --encoding utf-8?\n";

// The files most cases start from: a data file at the top, a file to replace, and a 2.00
// character (alice.txt) with its talk file in Chara/.
void PlantFiles(const fs::path& root) {
  WriteRaw(root / "talk.txt", kTalk);
  WriteRaw(root / "keep.txt", "old");
  WriteRaw(root / "alice.txt", kBaseFile);
  WriteRaw(root / "Chara" / "talk.txt", kTalk);
}

// Every file below `root` with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadRaw(e.path());
  }
  return files;
}

TEST(ConventionsCli, StreamsOutputFilesAndEncodings) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string in;
    int exit_code;
    std::string out;                             // "{root}" stands for the test's folder
    const char* err;                             // nullptr: not looked at
    std::map<std::string, std::string> changed;  // files the run writes, with their bytes
  };
  const Case cases[] = {
      {"-o writes the result, the report stays on stderr",
       {"migrate", "talk.txt", "-o", "keep.txt"},
       "",
       0,
       "",
       kTalkReport,
       {{"keep.txt", kTalkMigrated}}},
      {"-o keeps the old content when the input is missing",
       {"migrate", "missing.txt", "--output=keep.txt"},
       "",
       2,
       "",
       "kormo-cli: ファイル missing.txt は開けません: No such file or directory\n",
       {}},
      {"-o keeps the old content when the text is refused",
       {"format", "-o", "keep.txt"},
       "x{y",
       2,
       "",
       "kormo-cli: \"{ }\" がちゃんと閉じていません\n",
       {}},
      {"-o into a path that cannot be created",
       {"linize", "-o", "talk.txt/x"},
       "a",
       2,
       "",
       "kormo-cli: ファイル talk.txt/x を作成できません: Not a directory\n",
       {}},
      {"-q leaves out the report", {"migrate", "-q", "talk.txt"}, "", 0, kTalkMigrated, "", {}},
      {"UTF-8 read as cp932 gets a hint", {"linize"}, "あ{b|c}", 0, "あ{b|c}", kUtf8Hint, {}},
      {"cp932 gets none", {"linize"}, EncodeCp932(u"あ{b|c}"), 0, EncodeCp932(u"あ{b|c}"), "", {}},
      {"migrate reads and writes UTF-8",
       {"migrate", "-e", "UTF8"},
       "{Topic}あ\r\nface.gif\r\n",
       0,
       "{Topic}あ\r\nface.bmp\r\n",
       kTalkReport,
       {}},
      {"migrate hints too", {"migrate"}, "あ\r\n", 0, "あ\r\n", kUtf8Hint, {}},
      {"aliases in any case",
       {"format", "--encoding", "Shift_JIS"},
       EncodeCp932(u"{あ|い}"),
       0,
       EncodeCp932(u"{\r\n  あ\r\n  |\r\n  い\r\n}\r\n"),
       "",
       {}},
      {"windows-31j", {"linize", "-e", "WINDOWS-31J"}, "a\r\nb", 0, "ab", "", {}},
      {"ms932", {"linize", "-e", "MS932"}, "a\r\nb", 0, "ab", "", {}},
      {"shift-jis", {"linize", "--encoding=shift-jis"}, "a\r\nb", 0, "ab", "", {}},
      {"utf-8 output to a file",
       {"format", "-e", "utf-8", "-o", "keep.txt"},
       "{あ|い}",
       0,
       "",
       "",
       {{"keep.txt", "{\r\n  あ\r\n  |\r\n  い\r\n}\r\n"}}},
      {"no items is an error", {"encrypt"}, "", 2, "", "kormo-cli: 項目がありません\n", {}},
      {"-o onto a folder leaves it be",
       {"migrate", "-q", "talk.txt", "-o", "Chara"},
       "",
       2,
       "",
       "kormo-cli: ファイル Chara を作成できません: Is a directory\n",
       {}},
      {"--diagnostics gnu: FILE:LINE: SEVERITY: message",
       {"migrate", "--diagnostics", "gnu", "talk.txt"},
       "",
       0,
       kTalkMigrated,
       "talk.txt:1: error: 廃止されたタグ{Topic}\n",
       {}},
      {"a name reaches the terminal quoted",
       {"migrate", "new\nline\x1B]0;x\a.txt"},
       "",
       2,
       "",
       "kormo-cli: ファイル \"new\\nline\\033]0;x\\a.txt\" は開けません: No such file or "
       "directory\n",
       {}},
      {"a typed word too",
       {"\x1B[2J"},
       "",
       1,
       "",
       "kormo-cli: unknown command: \\033[2J\nTry 'kormo-cli --help'.\n",
       {}},
      {"-o /dev/null: a device is written directly",
       {"migrate", "-q", "talk.txt", "-o", "/dev/null"},
       "",
       0,
       "",
       "",
       {}},
      {"-o /dev/stdout is standard output",
       {"migrate", "-q", "talk.txt", "-o", "/dev/stdout"},
       "",
       0,
       kTalkMigrated,
       "",
       {}},
      {"-- ends the options", {"migrate", "-q", "--", "-dash.txt"}, "", 0, kTalkMigrated, "", {}},
      {"--fail-on error: findings of that severity end with 4",
       {"migrate", "-q", "--fail-on", "error", "talk.txt"},
       "",
       4,
       kTalkMigrated,
       "",
       {}},
      {"--fail-on never",
       {"migrate", "-q", "--fail-on=never", "talk.txt"},
       "",
       0,
       kTalkMigrated,
       "",
       {}},
      {"--fail-on warning, nothing found",
       {"migrate", "-q", "--fail-on=warning", "keep.txt"},
       "",
       0,
       "old\r\n",
       "",
       {}},
      {"convert --fail-on error",
       {"convert", "-n", "-q", "--diagnostics=gnu", "--fail-on", "error", "alice.txt"},
       "",
       4,
       "",
       nullptr,
       {}},
      {"--diagnostics json, standard input named \"-\"",
       {"migrate", "--diagnostics=json"},
       kTalk,
       0,
       kTalkMigrated,
       "{\"path\":\"-\",\"line\":1,\"severity\":\"error\",\"code\":\"abolished-tag\","
       "\"message\":\"廃止されたタグ{Topic}\"}\n",
       {}},
      {"convert --diagnostics puts the findings alone on stdout, paths as given",
       {"convert", "-n", "--diagnostics", "gnu", "alice.txt"},
       "",
       0,
       "Chara/talk.txt:1: error: 廃止されたタグ{Topic}\n",
       nullptr,
       {}},
      {"a path that leaves the folder stays as given",
       {"convert", "-n", "--diagnostics", "gnu", "../{dir}/alice.txt"},
       "",
       0,
       "../{dir}/Chara/talk.txt:1: error: 廃止されたタグ{Topic}\n",
       nullptr,
       {}},
      {"an absolute path stays absolute",
       {"convert", "-n", "--diagnostics", "gnu", "{root}/alice.txt"},
       "",
       0,
       "{root}/Chara/talk.txt:1: error: 廃止されたタグ{Topic}\n",
       nullptr,
       {}},
      {"an empty value after \"=\" takes no next argument",
       {"convert", "--out-dir=", "-n", "alice.txt"},
       "",
       1,
       "",
       "kormo-cli: --out-dir needs a value\nTry 'kormo-cli convert --help'.\n",
       {}},
      {"an unknown form is a usage error",
       {"convert", "-n", "--diagnostics", "xml", "alice.txt"},
       "",
       1,
       "",
       "kormo-cli: --diagnostics: xml is none of gnu, json\nTry 'kormo-cli convert --help'.\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    PlantFiles(tmp.path());
    WriteRaw(tmp.path() / "-dash.txt", kTalk);
    auto expected = Tree(tmp.path());
    for (const auto& [name, bytes] : c.changed) expected[name] = bytes;
    // "{root}" stands for the test's folder, "{dir}" for its name.
    const auto fill = [&](std::string text) {
      for (const auto& [mark, value] :
           {std::pair<std::string, std::string>{"{root}", tmp.path().string()},
            {"{dir}", tmp.path().filename().string()}}) {
        if (const std::size_t at = text.find(mark); at != std::string::npos) {
          text.replace(at, mark.size(), value);
        }
      }
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(fill(a));
    auto r = RunCli(args, c.in, {}, tmp.path());
    const std::string out = fill(c.out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, out);
    if (c.err != nullptr) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(Tree(tmp.path()), expected);
  }
}

// A dry run reads and checks as a run would and writes nothing: each case runs once with
// --dry-run, which must leave the tree as it was (and with -q too, which shows nothing but the
// errors), and then for real, which must end with the same exit code and change exactly the files
// the dry run listed.
TEST(ConventionsCli, DryRunForetellsTheRunAndWritesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // without --dry-run; convert's real run adds --yes
    int exit_code;
    std::vector<std::string> listed;  // the files a dry run lists, below the test's folder
    const char* setup_folder = "";    // a folder made where the run wants a file
  };
  const std::vector<std::string> kCharacter = {
      "out/Chara/talk.kmd", "out/Chara/t1.kmd", "out/Chara/t2.kmd", "out/Chara/t3.kmd",
      "out/Chara/t4.kmd",   "out/Chara/t5.kmd", "out/Chara/t6.kmd", "out/alice.kmc"};
  const Case cases[] = {
      {"convert", {"convert", "--out-dir", "out", "alice.txt"}, 0, kCharacter},
      {"convert into a missing folder",
       {"convert", "--out-dir", "none/deeper", "alice.txt"},
       2,
       {}},
      {"convert over a folder",
       {"convert", "--out-dir", "out", "alice.txt"},
       2,
       {},
       "out/Chara/t3.kmd"},
      {"convert a base file that is too short", {"convert", "--out-dir", "out", "keep.txt"}, 2, {}},
      {"encrypt",
       {"encrypt", "talk.txt", "keep.txt"},
       0,
       {"talk.bak", "talk.txt", "keep.bak", "keep.txt"}},
      {"encrypt with a backup that is a folder",
       {"encrypt", "talk.txt", "keep.txt"},
       2,
       {},
       "keep.bak"},
      {"encrypt a missing file", {"encrypt", "talk.txt", "gone.txt"}, 2, {}},
      {"decrypt what is not enciphered", {"decrypt", "keep.txt"}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    PlantFiles(tmp.path());
    fs::create_directories(tmp.path() / "out");
    if (*c.setup_folder != '\0') fs::create_directories(tmp.path() / c.setup_folder);
    const std::vector<std::string> env = {"KORMO_KEY=k"};
    const auto before = Tree(tmp.path());

    std::vector<std::string> dry = c.args;
    dry.insert(dry.begin() + 1, "--dry-run");
    const auto d = RunCli(dry, "", env, tmp.path());
    EXPECT_EQ(d.exit_code, c.exit_code) << d.err;
    EXPECT_EQ(Tree(tmp.path()), before);
    std::vector<std::string> listed;
    std::istringstream lines(d.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("Would write: ", 0) != 0) continue;
      fs::path p = line.substr(13);
      listed.push_back(p.is_absolute() ? fs::relative(p, tmp.path()).string() : p.string());
    }
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(d.err.rfind("kormo-cli: ", 0), 0u) << d.err;

    // Quiet, the dry run says nothing but its errors; the exit status still tells.
    std::vector<std::string> quiet = dry;
    quiet.insert(quiet.begin() + 1, "-q");
    const auto q = RunCli(quiet, "", env, tmp.path());
    EXPECT_EQ(q.exit_code, c.exit_code) << q.err;
    EXPECT_EQ(q.out, "");
    EXPECT_EQ(q.err, c.exit_code == 0 ? "" : d.err);
    EXPECT_EQ(Tree(tmp.path()), before);

    std::vector<std::string> real = c.args;
    if (real.front() == "convert") real.insert(real.begin() + 1, "--yes");
    const auto r = RunCli(real, "", env, tmp.path());
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (r.exit_code != 0) continue;  // a failed run may have written some files
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : Tree(tmp.path())) {
      const auto old = before.find(name);
      if (old == before.end() || old->second != bytes) changed.push_back(name);
    }
    std::vector<std::string> expected = c.listed;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed, expected);
  }
}

// A closed standard output: what only reads ends quietly by SIGPIPE, as cat does; a run that
// writes files says once what it wrote, and no success line comes before that. A standard output
// closed outright (`>&-`) is told the same way.
TEST(ConventionsCli, ClosedStandardOutput) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string err;
    bool written;         // talk.txt enciphered or the character converted
    bool closed = false;  // no standard output at all, rather than a pipe nobody reads
  };
  const Case cases[] = {
      {"migrate", {"migrate", "-q", "talk.txt"}, 128 + SIGPIPE, "", false},
      {"format", {"format", "talk.txt"}, 128 + SIGPIPE, "", false},
      {"check", {"check", "alice.txt"}, 128 + SIGPIPE, "", false},
      {"a dry run", {"convert", "-n", "alice.txt"}, 128 + SIGPIPE, "", false},
      {"encrypt's dry run", {"encrypt", "-n", "talk.txt"}, 128 + SIGPIPE, "", false},
      {"encrypt stops between files",
       {"encrypt", "talk.txt", "keep.txt"},
       2,
       "kormo-cli: cannot write to standard output: Broken pipe; no file was changed\n",
       false},
      {"convert says the character was written",
       {"convert", "-y", "--out-dir", "out", "alice.txt"},
       2,
       "kormo-cli: cannot write to standard output: Broken pipe; the character was written in "
       "full\n",
       true},
      {"convert with no standard output",
       {"convert", "-y", "--out-dir", "out", "alice.txt"},
       2,
       "kormo-cli: cannot write to standard output: Bad file descriptor; the character was "
       "written in full\n",
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    PlantFiles(tmp.path());
    fs::create_directories(tmp.path() / "out");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // nobody reads
    std::vector<std::string> argv_s = kormo::testing::CliArguments(c.args);
    std::vector<char*> argv = kormo::testing::ArgvOf(argv_s);
    const std::string err_path = (tmp.path() / "err").string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGPIPE, SIG_DFL);
      setenv("KORMO_KEY", "k", 1);
      const int in = open("/dev/null", O_RDONLY);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || err < 0 || chdir(tmp.path().c_str()) != 0) _exit(99);
      dup2(in, 0);
      if (c.closed) {
        close(1);
      } else {
        dup2(ends[1], 1);
      }
      dup2(err, 2);
      execv(argv[0], argv.data());
      _exit(98);
    }
    close(ends[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), c.exit_code);
    EXPECT_EQ(ReadRaw(tmp.path() / "err"), c.err);
    EXPECT_EQ(ReadRaw(tmp.path() / "talk.txt") != kTalk || fs::exists(tmp.path() / "out/alice.kmc"),
              c.written);
  }
}

// Under a locale whose code set is not UTF-8 the program's messages come in that code set, and a
// character it lacks shows by its number.
TEST(ConventionsCli, MessagesInTheLocalesCodeSet) {
  TempDir locales;
  if (!kormo::testing::MakeLocale(locales, "ja_JP", "EUC-JP", "ja_JP.eucJP")) {
    GTEST_SKIP() << "localedef cannot make ja_JP.eucJP here";
  }
  const auto r = RunCli({"migrate", "\u2460.txt"}, "",
                        {"LOCPATH=" + locales.path().string(), "LC_ALL=ja_JP.eucJP"});
  EXPECT_EQ(r.exit_code, 2);
  // "ファイル" and "は開けません" in EUC-JP; U+2460 is not in it.
  const std::string expected =
      "kormo-cli: \xA5\xD5\xA5\xA1\xA5\xA4\xA5\xEB \\u2460.txt "
      "\xA4\xCF\xB3\xAB\xA4\xB1\xA4\xDE\xA4\xBB\xA4\xF3: ";
  EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
  // The system's reason in the user's language, where the system has it in Japanese.
  if (fs::exists("/usr/share/locale/ja/LC_MESSAGES/libc.mo")) {
    EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
  }
}

// Encoding names are read without regard to ASCII letter case under every locale: in a Turkish
// one the locale's lower case of "I" is a dotless i, which would make "SJIS" no known name.
TEST(ConventionsCli, EncodingNamesUnderATurkishLocale) {
  TempDir locales;
  if (!kormo::testing::MakeLocale(locales, "tr_TR", "ISO-8859-9", "tr_TR.ISO-8859-9")) {
    GTEST_SKIP() << "localedef cannot make tr_TR.ISO-8859-9 here";
  }
  const auto r = RunCli({"migrate", "--encoding", "SJIS"}, "a\r\n",
                        {"LOCPATH=" + locales.path().string(), "LC_ALL=tr_TR.ISO-8859-9"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "a\r\n");
}

// kormo-cli's own messages are Japanese under a ja locale and English under any other, the
// usage errors CLI11 finds included; the report's texts (here the Analyzer's refusal) are the same
// in both. Each case runs under both locales.
TEST(ConventionsCli, OneLanguageALocale) {
  TempDir locales;
  if (!kormo::testing::MakeLocale(locales, "ja_JP", "UTF-8", "ja_JP.UTF-8")) {
    GTEST_SKIP() << "localedef cannot make ja_JP.UTF-8 here";
  }
  const std::vector<std::string> ja = {"LOCPATH=" + locales.path().string(), "LC_ALL=ja_JP.UTF-8"};
  const std::vector<std::string> en = {"LC_ALL=C", "LANG=C"};
  struct Case {
    std::vector<std::string> args;
    std::string in;
    int exit_code;
    std::string english;   // stderr under LANG=C
    std::string japanese;  // stderr under ja_JP.UTF-8
    std::string english_out{};
    std::string japanese_out{};
    std::vector<std::string> env = {};
  };
  const std::string unclosed = "kormo-cli: \"{ }\" がちゃんと閉じていません\n";
  // The pointer to the help after a usage error.
  const auto usage = [](const std::string& command, const std::string& english,
                        const std::string& japanese) {
    const std::string help = "'kormo-cli " + (command.empty() ? "" : command + " ") + "--help'";
    return std::pair<std::string, std::string>{
        "kormo-cli: " + english + "\nTry " + help + ".\n",
        "kormo-cli: " + japanese + "\n" + help + " で使い方を見られます。\n"};
  };
  struct UsageCase {
    std::vector<std::string> args;
    std::string english;
    std::string japanese;
  };
  const UsageCase usage_cases[] = {
      {{"convert"}, "BASEFILE is required", "BASEFILE を指定してください"},
      {{"migrate", "--outptu", "x"},
       "unknown option: --outptu (did you mean '--output'?)",
       "不明なオプションです: --outptu ('--output' のことですか?)"},
      {{"nosuch"}, "unknown command: nosuch", "不明なコマンドです: nosuch"},
      {{"help", "chek"},
       "unknown command: chek (did you mean 'check'?)",
       "不明なコマンドです: chek ('check' のことですか?)"},
      {{"migrate", ""},
       "FILE is an empty name (\"-\" reads standard input)",
       "FILE が空の名前です (標準入力は \"-\" で読みます)"},
      {{"migrate", "a", "b"},
       "migrate takes at most one FILE",
       "migrate に指定できる FILE は一つまでです"},
      {{"migrate", "-o"}, "--output needs a value", "--output には値が必要です"},
      {{"migrate", "--output="}, "--output needs a value", "--output には値が必要です"},
      {{"encrypt", "-qk"}, "--key-file needs a value", "--key-file には値が必要です"},
      {{"migrate", "-o", "a", "-o", "b"},
       "--output is given more than once",
       "--output が二度以上指定されています"},
      {{"convert", "-n", "--diagnostics", "xml", "a.txt"},
       "--diagnostics: xml is none of gnu, json",
       "--diagnostics: xml は gnu, json のどれでもありません"},
      {{"check", "--color=x", "a.kmc"},
       "--color: x is none of auto, always, never",
       "--color: x は auto, always, never のどれでもありません"},
      {{"migrate", "-e", "latin1"},
       "--encoding: unknown encoding latin1 (use cp932 or utf-8)",
       "--encoding: 不明なエンコーディングです: latin1 (cp932 か utf-8 を指定してください)"},
      {{"encrypt", "--key-fd", "x", "a.txt"},
       "--key-fd: x is no descriptor number (0, 1, 2...)",
       "--key-fd: x はディスクリプタの番号 (0, 1, 2...) ではありません"},
      {{"encrypt", "-0", "a.txt"}, "--null requires --list", "--null は --list と合わせて使います"},
      {{"encrypt", "--key-fd", "3", "-k", "k", "a.txt"},
       "--key-file excludes --key-fd",
       "--key-file と --key-fd は一緒に指定できません"},
      {{"encrypt", "--key-encoding", "cp932", "a.txt"},
       "--key-encoding needs --key-file or --key-fd",
       "--key-encoding は --key-file か --key-fd と合わせて使います"},
  };
  std::vector<Case> cases;
  for (const UsageCase& u : usage_cases) {
    const std::string command =
        u.args.front() == "help" || u.args.front() == "nosuch" ? std::string() : u.args.front();
    const auto [english, japanese] = usage(command, u.english, u.japanese);
    cases.push_back({u.args, "", 1, english, japanese});
  }
  // The shared commands' own texts follow the locale; the texts of the files' formats and of the
  // pages (the report's lines, the file errors' "ファイル … は開けません") do not.
  const Case more[] = {
      {{"check", "short.txt"},
       "",
       4,
       "short.txt: 1 error, 0 warnings, 2 notes\n",
       "short.txt: エラー 1 件、警告 0 件、メモ 2 件\n",
       "short.txt: note: a 2.00 base file: convert it to 2.10 with Convert (kormo-cli convert); "
       "the "
       "data files are checked only where the conversion needs a person's eye [layout-200]\n"
       "short.txt: error: 人格基本ファイルの行数が足りません (1 line, at least 11 needed) "
       "[base-too-short]\n"
       "short.txt:1:1: note: lines not ended by CR LF (1 with LF alone; the first is line 1) "
       "[line-breaks]\n",
       "short.txt: note: 2.00 の人格基本ファイルです。Convert (kormo-cli convert) で 2.10 "
       "に変換してください。データファイルは変換で人の目が要るところだけを診断します [layout-200]\n"
       "short.txt: error: 人格基本ファイルの行数が足りません (1 行、11 行以上必要) "
       "[base-too-short]\n"
       "short.txt:1:1: note: 改行が CR LF でない行があります (LF だけ 1 行。最初は 1 行目) "
       "[line-breaks]\n"},
      {{"convert", "-n", "short.txt"},
       "",
       2,
       "kormo-cli: 人格基本ファイルの行数が足りません\n",
       "kormo-cli: 人格基本ファイルの行数が足りません\n",
       "人格基本ファイルの行数が足りません\n",
       "人格基本ファイルの行数が足りません\n"},
      {{"format", "/dev/zero"},
       "",
       2,
       "kormo-cli: ファイル /dev/zero は開けません: not a regular file\n",
       "kormo-cli: ファイル /dev/zero は開けません: 通常のファイルではありません\n"},
      {{"encrypt", "-q", "short.txt"},
       "",
       2,
       "kormo-cli: the header key in KORMO_HEADER_KEY cannot be used: the key is no valid UTF-8\n",
       "kormo-cli: 環境変数 KORMO_HEADER_KEY のヘッダーキーが使えません: キーが UTF-8 "
       "の文字列として正しくありません\n",
       "",
       "",
       {"KORMO_KEY=A", "KORMO_HEADER_KEY=\xff"}},
      {{"encrypt", "-q", "short.txt"},
       "",
       2,
       "kormo-cli: a key may not hold a line break or a NUL byte\n",
       "kormo-cli: キーに改行や NUL バイトは使えません\n",
       "",
       "",
       {"KORMO_KEY=A\rB"}},
      {{"check", "--explain", "gif"},
       "",
       0,
       "",
       "",
       "gif (warning, --fix): an image name still ending in .gif\n\n"
       "The 2.10 engine reads .bmp images.\n"
       "Fix: save the image as .bmp and change the name to .bmp (--fix changes the name).\n",
       "gif (warning, --fix): 画像ファイル名が .gif のまま\n\n"
       "2.10 のエンジンが読む画像は .bmp です。\n"
       "直し方: 画像を .bmp で保存し、名前を .bmp にします (--fix が名前を書き換えます)。\n"},
      {{"convert", "-n", "evil.txt"},
       "",
       2,
       "kormo-cli: conversion refused, nothing was written (see the report above)\n",
       "kormo-cli: 変換できないため何も書き込んでいません (上の報告を見てください)\n",
       "nothing was written: a name leads out of the destination folder: ..\\..\\x\n",
       "書き出し先フォルダの外を指す名前なので、何も書き出さずに中止しました: ..\\..\\x\n"},
      {{"decrypt", "short.txt"},
       "",
       2,
       "kormo-cli: no file was converted, for these problems:\n"
       "the file short.txt is not enciphered (it does not start with an encrypted line)\n",
       "kormo-cli: 次の問題があるため、どのファイルも変換していません:\n"
       "ファイル short.txt は暗号化されたファイルではありません (先頭に encrypted "
       "の行がありません)\n",
       "nothing was converted (1 problem)\n",
       "変換していません (問題 1 件)\n",
       {"KORMO_KEY=A"}},
      {{"migrate"},
       std::string("a\0b", 3),
       2,
       "kormo-cli: standard input holds a NUL byte and is not migrated (Line0)\n",
       "kormo-cli: 標準入力 は NUL バイトを含むため変換できません (Line0)\n"},
      {{"format"}, "{", 2, unclosed, unclosed},
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  TempDir work;
  WriteRaw(work.path() / "short.txt", "a\n");
  // A 2.00 base file whose folder leads out of the destination.
  WriteRaw(work.path() / "evil.txt",
           "alice\r\nAlice\r\n..\\..\\x\r\nd1\r\nd2\r\nd3\r\nd4\r\nd5\r\nd6\r\nd7\r\na.bmp\r\n");
  for (const Case& c : cases) {
    for (const bool japanese : {false, true}) {
      SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : "") +
                   (japanese ? " (ja)" : " (C)"));
      std::vector<std::string> env = japanese ? ja : en;
      env.insert(env.end(), c.env.begin(), c.env.end());
      const auto r = RunCli(c.args, c.in, env, work.path());
      EXPECT_EQ(r.exit_code, c.exit_code);
      EXPECT_EQ(r.err, japanese ? c.japanese : c.english);
      EXPECT_EQ(r.out, japanese ? c.japanese_out : c.english_out);
    }
    EXPECT_EQ(ReadRaw(work.path() / "short.txt"), "a\n");
  }
}

// Runs kormo-cli in `cwd` with standard output on a new terminal in raw mode (no line breaks
// changed on the way) and returns what it wrote there; stdin is empty, stderr is left out.
// `columns`, when not 0, is the terminal's width.
kormo::testing::CliResult RunWithTerminalOutput(const std::vector<std::string>& args,
                                                const fs::path& cwd, unsigned short columns = 0) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  // Opened before the fork, so that the terminal has a user from the start: the master reads an
  // end only once the program has closed it.
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios raw{};
  if (slave < 0 || tcgetattr(slave, &raw) != 0) throw std::runtime_error("no terminal");
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  if (columns != 0) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ioctl(slave, TIOCSWINSZ, &size);
  }
  std::vector<std::string> argv_s = kormo::testing::CliArguments(args);
  std::vector<char*> argv = kormo::testing::ArgvOf(argv_s);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int err = open("/dev/null", O_WRONLY);
    if (in < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(99);
    dup2(in, 0);
    dup2(slave, 1);
    dup2(err, 2);
    close(master);
    close(slave);
    execv(argv[0], argv.data());
    _exit(98);
  }
  close(slave);
  kormo::testing::CliResult r;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: the program has closed the terminal
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(master);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Text shown on a terminal is for reading there: UTF-8, unless --encoding says otherwise.
TEST(ConventionsCli, TextOnATerminalIsUtf8) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {"migrate", {"migrate", "-q", "talk.txt"}, "{Topic}あ\r\nface.bmp\r\n"},
      {"linize", {"linize", "talk.txt"}, "{Topic}あface.gif"},
      {"--encoding keeps cp932",
       {"linize", "-e", "sjis", "talk.txt"},
       EncodeCp932(u"{Topic}あface.gif")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    WriteRaw(tmp.path() / "talk.txt", kTalk);
    const auto r = RunWithTerminalOutput(c.args, tmp.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.out);
  }
}

// -o writes the file named, as a plan of writes does: a link named leads to its file, which is
// written; a file without a write bit is refused for every user (root too), before anything is
// read; and the input may be its own output.
TEST(ConventionsCli, OutputFileIsWrittenAsPlanned) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string err;
    std::map<std::string, std::string> changed;
  };
  const Case cases[] = {
      {"a read-only output",
       {"linize", "-o", "ro.txt", "talk.txt"},
       2,
       "kormo-cli: ファイル ro.txt を作成できません: Permission denied\n",
       {}},
      {"a link named leads to its file",
       {"linize", "-o", "link.txt", "talk.txt"},
       0,
       "",
       {{"keep.txt", EncodeCp932(u"{Topic}あface.gif")}}},
      {"the input as its own output",
       {"migrate", "-q", "-o", "talk.txt", "talk.txt"},
       0,
       "",
       {{"talk.txt", kTalkMigrated}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    WriteRaw(tmp.path() / "talk.txt", kTalk);
    WriteRaw(tmp.path() / "keep.txt", "old");
    WriteRaw(tmp.path() / "ro.txt", "read-only");
    ASSERT_EQ(::chmod((tmp.path() / "ro.txt").c_str(), 0444), 0);
    fs::create_symlink("keep.txt", tmp.path() / "link.txt");
    auto expected = Tree(tmp.path());
    for (const auto& [name, bytes] : c.changed) expected[name] = bytes;
    const auto r = RunCli(c.args, "", {}, tmp.path());
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Tree(tmp.path()), expected);
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "link.txt"));
  }
}

// Help is wrapped to the terminal's width, and to 80 columns when it goes to no terminal (a pipe,
// a file, a pager). Columns count characters. A table's rows and the examples, kept whole on a
// narrow terminal, still keep to 80 columns.
TEST(ConventionsCli, HelpFitsTheWidth) {
  // The widest line, of the prose only (lines not indented) when `prose`.
  const auto widest = [](const std::string& text, bool prose = false) {
    std::size_t widest = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (prose && line.starts_with(" ")) continue;
      widest = std::max<std::size_t>(widest, std::count_if(line.begin(), line.end(), [](char c) {
                                       return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                                     }));
    }
    return widest;
  };
  TempDir tmp;
  for (const char* command :
       {"", "convert", "encrypt", "decrypt", "migrate", "format", "linize", "check"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args;
    if (*command != '\0') args.push_back(command);
    args.push_back("--help");
    const auto piped = RunCli(args);
    EXPECT_EQ(piped.exit_code, 0);
    EXPECT_LE(widest(piped.out), 80u) << piped.out;
    const auto narrow = RunWithTerminalOutput(args, tmp.path(), 60);
    EXPECT_EQ(narrow.exit_code, 0);
    EXPECT_LE(widest(narrow.out, true), 60u) << narrow.out;
    EXPECT_LE(widest(narrow.out), 80u) << narrow.out;
    const auto wide = RunWithTerminalOutput(args, tmp.path(), 200);
    if (*command == '\0') {
      EXPECT_GT(widest(wide.out), 80u) << "a wide terminal's help keeps to 80 columns";
    }
  }
}

}  // namespace
