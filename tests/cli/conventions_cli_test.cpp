// kormo-cli as a Unix tool, one table for every command: results on stdout only, everything said
// to the user on stderr, -o through the atomic save, -q, encodings, and the tree as a run leaves
// it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "temp_dir.h"
#include "text/cp932.h"

namespace {

namespace fs = std::filesystem;
using kormo::EncodeCp932;
using kormo::testing::ReadWholeFile;
using kormo::testing::RunCli;
using kormo::testing::TempDir;
using kormo::testing::WriteRaw;

const std::string kTalk = EncodeCp932(u"{Topic}あ\r\nface.gif\r\n");
const std::string kTalkMigrated = EncodeCp932(u"{Topic}あ\r\nface.bmp\r\n");
constexpr const char* kTalkReport = "Line0: \n廃止されたタグ{Topic}\n";
constexpr const char* kUtf8Hint =
    "kormo-cli: the input looks like UTF-8, not cp932: --encoding utf-8?\n";

// Every file below `root` with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadWholeFile(e.path());
  }
  return files;
}

TEST(ConventionsCli, StreamsOutputFilesAndEncodings) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string in;
    int exit_code;
    std::string out;
    std::string err;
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
      {"utf-8 output to a file",
       {"format", "-e", "utf-8", "-o", "keep.txt"},
       "{あ|い}",
       0,
       "",
       "",
       {{"keep.txt", "{\r\n  あ\r\n  |\r\n  い\r\n}\r\n"}}},
      {"no items is an error", {"encrypt"}, "", 2, "", "kormo-cli: 項目がありません\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    WriteRaw(tmp.path() / "talk.txt", kTalk);
    WriteRaw(tmp.path() / "keep.txt", "old");
    auto expected = Tree(tmp.path());
    for (const auto& [name, bytes] : c.changed) expected[name] = bytes;
    auto r = RunCli(c.args, c.in, {}, tmp.path());
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Tree(tmp.path()), expected);
  }
}

}  // namespace
