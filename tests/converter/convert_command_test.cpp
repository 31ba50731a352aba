// The whole-character conversion over a recording port, on small characters written into
// temporary folders.
#include "converter/convert_command.h"
#include "fake_convert_port.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "text/cp932.h"
#include "text/file_error.h"
#include "temp_dir.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;
using ::kormo::testing::ReadRaw;
using ::kormo::testing::TempDir;
using ::kormo::testing::WriteRaw;

// Stands alone in the report when the base file has fewer than eleven lines.
constexpr const char* kTooShort = "人格基本ファイルの行数が足りません";
constexpr const char* kBalloon1 = "## Attention ##: 吹き出しの仕様は";
constexpr const char* kBalloon2 = "リファレンスで確認してください";
// The question put to the port before anything is written; the tests find it in port.asked.
constexpr const char* kConfirmText =
    "データファイルの解析が終わりました。\r\nOKボタンを押せばファイルを書き出します。";
constexpr const char* kDoneText =
    "書き込みが終了しました。後はReferenceを参考にして修正してください\r\n"
    "画像ファイルは自分で移してください(汗)";
// Follows kDoneText in the closing message, with the destination folder after it.
constexpr const char* kWrittenTo = "\r\n書き出し先: ";
// Followed by the folder or data name exactly as the base file spells it.
constexpr const char* kUnsafeName =
    "書き出し先フォルダの外を指す名前なので、何も書き出さずに中止しました: ";
// Followed by the path that would be written, spelt by way of the destination, even if the file
// was read under another path.
constexpr const char* kSourceOverwritten =
    "読み込んだファイルを上書きすることになるので、何も書き出さずに中止しました: ";

using RecordingPort = ::kormo::testing::FakeConvertPort;
using ::kormo::testing::ConvertOrRefusal;
// What ConvertOrRefusal gives for a run refused (EPlanRefused).
constexpr std::nullopt_t kRefused = std::nullopt;

std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  // The last line gets its break too, so the number of entries is the number of lines in the file.
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// Every file and folder below `dir`, with the content of each file.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  // The iterator does not enter links to folders by default, so a linked folder appears as one
  // "<dir>" entry and its files are not listed twice.
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Keys are relative to `dir`, such as "Chara/talk.kmd", and folders count as entries, so
    // comparing two snapshots also shows an empty folder that a run left behind.
    out[e.path().lexically_relative(dir).string()] =
        e.is_regular_file() ? ReadRaw(e.path()) : std::string("<dir>");
  }
  return out;
}

// A 2.00 base file: header, name, folder, seven data file names, bitmap, then `extra` lines.
std::vector<std::string> BaseLines(const std::string& folder, std::vector<std::string> names,
                                   std::vector<std::string> extra = {}) {
  // Three lines here, seven names and the bitmap make eleven, the fewest the conversion accepts;
  // `extra` starts at the twelfth, where the balloon lines belong.
  std::vector<std::string> lines = {"Kormo 2.00", "Alice", folder};
  for (std::string& n : names) lines.push_back(std::move(n));
  lines.push_back("face.gif");
  for (std::string& e : extra) lines.push_back(std::move(e));
  return lines;
}

// Names of files that do not exist unless a test writes them. Each missing one gives a "NotFound"
// line and an empty ".kmd", but does not stop the run. Tests copy the list and replace single
// entries.
const std::vector<std::string> kMissingNames = {"t0.txt", "t1.txt", "t2.txt", "t3.txt",
                                                "t4.txt", "t5.txt", "t6.txt"};

TEST(ConvertCharacter, ConvertsAWholeCharacterByteExactly) {
  TempDir tmp;
  const fs::path src = tmp.path() / "src";
  const fs::path root = tmp.path() / "out";
  fs::create_directories(root);
  const std::string name = EncodeCp932(u"アリス");
  // Fourteen lines, the last three filled, so the balloon notice is due. The name is padded with
  // blanks and a tab to show that it is trimmed, and the folder ends in a separator that must go.
  // "a1" has no extension to replace, "a2.dat.txt" loses only its last one, and "c2.txt" is never
  // written.
  WriteRaw(src / "alice.txt",
           Crlf({"Kormo 2.00", " \t" + name + "  ", "Chara\\", "talk.txt", "a1", "a2.dat.txt",
                 "b1.txt", "b2.txt", "c1.txt", "c2.txt", "face.gif", "balloon", "10", "20"}));
  const fs::path chara = src / "Chara";
  // A last line without a break, LF breaks, and a line needing every kind of change.
  WriteRaw(chara / "talk.txt", "{topic}\r\nhello\n{ssound:a}\r\nface.GIF");
  // The first line has a pattern to rewrite. The second stays as it is, but is reported both for
  // the changed tag and for its braces.
  WriteRaw(chara / "a1", "\"*hello?*\",\"reply\"\r\n{Like{\r\n");
  // An empty file is opened and reported as such, unlike a missing one, though both end as an
  // empty ".kmd".
  WriteRaw(chara / "a2.dat.txt", "");
  WriteRaw(chara / "b1.txt", "{$name}\r\n");
  const std::string japanese = EncodeCp932(u"表示する");  // 表 ends in byte 0x5C
  // Code that looked at single bytes would take the 0x5C for a backslash; the text has to come out
  // unchanged.
  WriteRaw(chara / "b2.txt", japanese + "\r\n");
  WriteRaw(chara / "c1.txt", "plain\r\n\r\n");

  RecordingPort port;
  // The first member names the destination, so no folder is asked for. The second turns on the
  // change from ".gif" to ".bmp" in the data files.
  ASSERT_EQ(ConvertCharacter(port, {root, true}, src / "alice.txt"), ConvertOutcome::kWritten);

  const std::string at = chara.string() + "/";
  // The data files come in the order of the base file, and the findings of a file directly follow
  // its "Open" line. All findings for one text line are a single entry with CR LF inside. The
  // balloon notice comes after the last data file.
  const std::vector<std::string> expected_report = {
      "Open: " + at + "talk.txt ...",
      "Line0: \r\n廃止されたタグ{Topic}",
      "Open: " + at + "a1 ...",
      "Line1: \r\n仕様が変更されたタグ{Like}\r\n{} の数が合っていません",
      "Open: " + at + "a2.dat.txt ...",
      "Open: " + at + "b1.txt ...",
      "Open: " + at + "b2.txt ...",
      "Open: " + at + "c1.txt ...",
      "NotFound: " + at + "c2.txt",
      kBalloon1,
      kBalloon2,
  };
  EXPECT_EQ(port.report, expected_report);
  EXPECT_EQ(port.asked, std::vector<std::string>{kConfirmText});
  // The inner parentheses are needed: both constants are plain pointers, and only adding
  // root.string() first makes a std::string that the other can be joined to.
  EXPECT_EQ(port.messages, std::vector<std::string>{kDoneText + (kWrittenTo + root.string())});
  EXPECT_TRUE(port.folder_starts.empty());  // the caller named the destination

  // Keys and values stand on alternate lines. The bitmap keeps the name face.gif although the
  // change to ".bmp" is on, since that applies to the text of the data files. The three balloon
  // lines have no counterpart here.
  EXPECT_EQ(ReadRaw(root / "alice.kmc"), Crlf({"version",
                                               "210",
                                               "name",
                                               name,
                                               "folder",
                                               "Chara",
                                               "defaultbitmap",
                                               "face.gif",
                                               "transparentbitmap",
                                               "false",
                                               "data02",
                                               "talk.kmd",
                                               "dataa1",
                                               "a1.kmd",
                                               "dataa2",
                                               "a2.dat.kmd",
                                               "datab1",
                                               "b1.kmd",
                                               "datab2",
                                               "b2.kmd",
                                               "datac1",
                                               "c1.kmd",
                                               "datac2",
                                               "c2.kmd"}));
  // The base file is compared with itself, as its content was checked above; here it only has to
  // exist. Comparing whole maps also proves that nothing else was written.
  const std::map<std::string, std::string> expected_files = {
      {"alice.kmc", ReadRaw(root / "alice.kmc")},
      {"Chara", "<dir>"},
      {"Chara/talk.kmd", "{topic}\r\nhello\r\n{SoundS:a}\r\nface.bmp\r\n"},
      {"Chara/a1.kmd", "\".*hello..*\",\"reply\"\r\n{Like{\r\n"},
      {"Chara/a2.dat.kmd", ""},
      {"Chara/b1.kmd", "{$:name}\r\n"},
      {"Chara/b2.kmd", japanese + "\r\n"},
      {"Chara/c1.kmd", "plain\r\n\r\n"},
      {"Chara/c2.kmd", ""},
  };
  EXPECT_EQ(Snapshot(root), expected_files);
}

TEST(ConvertCharacter, KeepsGifWhenTheBoxIsUnticked) {
  TempDir tmp;
  WriteRaw(tmp.path() / "alice.txt", Crlf(BaseLines("Chara", kMissingNames)));
  // Two spellings of the extension, since the change that is switched off here would otherwise
  // catch upper case as well.
  WriteRaw(tmp.path() / "Chara" / "t0.txt", "face.GIF\r\nx.gif\r\n");
  const fs::path root = tmp.path() / "out";
  fs::create_directories(root);
  RecordingPort port;
  ASSERT_EQ(ConvertCharacter(port, {root, false}, tmp.path() / "alice.txt"),
            ConvertOutcome::kWritten);
  EXPECT_EQ(ReadRaw(root / "Chara" / "t0.kmd"), "face.GIF\r\nx.gif\r\n");
}

TEST(ConvertCharacter, LineCountDecidesTooShortAndTheBalloonNotice) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;  // lines after the bitmap line (the eleventh)
    ConvertOutcome outcome;
    bool notice;
  };
  // The notice needs all three balloon lines, each with text: thirteen lines are too few, and an
  // empty one among fourteen suppresses it. Lines beyond the fourteenth make no difference.
  const Case cases[] = {
      {"11 lines", {}, ConvertOutcome::kWritten, false},
      {"13 lines", {"b", "1"}, ConvertOutcome::kWritten, false},
      {"14 lines, one balloon line empty", {"b", "", "2"}, ConvertOutcome::kWritten, false},
      {"14 lines", {"b", "1", "2"}, ConvertOutcome::kWritten, true},
      {"15 lines", {"b", "1", "2", "more"}, ConvertOutcome::kWritten, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    WriteRaw(tmp.path() / "alice.txt", Crlf(BaseLines("Chara", kMissingNames, c.extra)));
    RecordingPort port;
    // Source and destination are the same folder. That is allowed as long as no output has the
    // name of a file that was read: alice.txt becomes alice.kmc.
    ASSERT_EQ(ConvertCharacter(port, {tmp.path(), true}, tmp.path() / "alice.txt"), c.outcome);
    // Seven "NotFound" lines, one for each data name, plus the two lines of the notice.
    ASSERT_EQ(port.report.size(), c.notice ? 9u : 7u);
    if (c.notice) {
      EXPECT_EQ(port.report[7], kBalloon1);
      EXPECT_EQ(port.report[8], kBalloon2);
    }
    EXPECT_TRUE(fs::exists(tmp.path() / "alice.kmc"));
  }

  TempDir tmp;
  std::vector<std::string> ten = BaseLines("Chara", kMissingNames);
  // Drops the bitmap line and leaves ten, one below the minimum.
  ten.pop_back();
  WriteRaw(tmp.path() / "alice.txt", Crlf(ten));
  const auto before = Snapshot(tmp.path());
  RecordingPort port;
  // Too few lines is an ordinary outcome, returned to the caller and not thrown, and it is settled
  // before any data file is looked for.
  EXPECT_EQ(ConvertCharacter(port, {tmp.path(), true}, tmp.path() / "alice.txt"),
            ConvertOutcome::kTooShort);
  EXPECT_EQ(port.report, std::vector<std::string>{kTooShort});
  EXPECT_TRUE(port.asked.empty());
  EXPECT_EQ(Snapshot(tmp.path()), before);
}

TEST(ConvertCharacter, FolderLosesOneTrailingSeparatorButNeverATrailByte) {
  const std::string hyo = "\x95\x5C";  // 表: its second byte is 0x5C
  struct Case {
    const char* name;
    std::string folder_line;
    std::string folder_value;  // as the 2.10 base file holds it
    // The folder's name on disk, in UTF-8, while folder_line holds the CP932 bytes of the base
    // file.
    const char* host_folder;
  };
  // Only one separator is removed: "Chara\\" with two keeps one in the new base file, yet leads to
  // the same folder on disk. For the bytes 95 5C nothing may go, or a lone lead byte would remain;
  // for 95 5C 5C only the third byte does.
  const Case cases[] = {
      {"with separator", "Chara\\", "Chara", "Chara"},
      {"without separator", "Chara", "Chara", "Chara"},
      {"trail byte 0x5C", hyo, hyo, "表"},
      {"trail byte 0x5C and separator", hyo + "\\", hyo, "表"},
      {"two separators", "Chara\\\\", "Chara\\", "Chara"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path src = tmp.path() / "src";
    const fs::path root = tmp.path() / "out";
    fs::create_directories(root);
    WriteRaw(src / "alice.txt", Crlf(BaseLines(c.folder_line, kMissingNames)));
    WriteRaw(src / c.host_folder / "t0.txt", "x\r\n");
    RecordingPort port;
    ASSERT_EQ(ConvertCharacter(port, {root, true}, src / "alice.txt"), ConvertOutcome::kWritten);
    ASSERT_FALSE(port.report.empty());
    // Cuts the path out of "Open: <path> ...": 6 characters before it and 4 after, 10 in all.
    // lexically_normal folds the doubled slash that a leftover separator can cause.
    EXPECT_EQ(fs::path(port.report[0].substr(6, port.report[0].size() - 10)).lexically_normal(),
              src / c.host_folder / "t0.txt");
    EXPECT_EQ(ReadRaw(root / c.host_folder / "t0.kmd"), "x\r\n");
    // Matching the breaks on both sides compares the whole value, so "Chara" is not mistaken for
    // "Chara" with a separator.
    EXPECT_TRUE(ReadRaw(root / "alice.kmc").find("folder\r\n" + c.folder_value + "\r\n") !=
                std::string::npos);
  }
}

TEST(ConvertCharacter, CancelWritesNothingAndKeepsTheReport) {
  TempDir tmp;
  WriteRaw(tmp.path() / "alice.txt", Crlf(BaseLines("Chara", kMissingNames)));
  WriteRaw(tmp.path() / "Chara" / "t0.txt", "{topic}\r\n");
  const auto before = Snapshot(tmp.path());
  RecordingPort port;
  port.answer = false;
  // The port starts with an entry, to show that a run appends to the report and does not clear it.
  port.report = {"earlier run"};
  EXPECT_EQ(ConvertCharacter(port, {tmp.path(), true}, tmp.path() / "alice.txt"),
            ConvertOutcome::kCancelled);
  EXPECT_EQ(port.asked.size(), 1u);
  // The earlier entry, the "Open" line, its finding and six "NotFound" lines. The files are read
  // and reported before the question, so the report stays after a cancel.
  ASSERT_EQ(port.report.size(), 9u);
  EXPECT_EQ(port.report[0], "earlier run");
  EXPECT_EQ(port.report[2], "Line0: \r\n廃止されたタグ{Topic}");
  EXPECT_TRUE(port.messages.empty());
  EXPECT_EQ(Snapshot(tmp.path()), before);
}

TEST(ConvertCharacter, AsksForTheDestinationFolderAfterTheConfirmation) {
  struct Case {
    const char* name;
    bool confirm;
    std::optional<std::string> folder;      // below the temporary folder; nullopt: cancelled
    std::optional<ConvertOutcome> outcome;  // kRefused: refused
  };
  const Case cases[] = {
      {"a folder of the user's", true, "mine", ConvertOutcome::kWritten},
      {"cancel at the confirmation", false, "mine", ConvertOutcome::kCancelled},
      {"cancel at the folder dialog", true, std::nullopt, ConvertOutcome::kCancelled},
      // There the 2.10 base file would replace the chosen one.
      {"the base file's own folder", true, "src", kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    fs::create_directories(tmp.path() / "mine");
    // The base file already has the extension ".kmc" but holds 2.00 lines, so writing into its own
    // folder would hit the very file that was read.
    WriteRaw(tmp.path() / "src" / "alice.kmc", Crlf(BaseLines("Chara", kMissingNames)));
    WriteRaw(tmp.path() / "src" / "Chara" / "t0.txt", "{topic}\r\n");
    const auto before = Snapshot(tmp.path());
    RecordingPort port;
    port.answer = c.confirm;
    // Left unset when the case has no folder, which is how the port plays a cancelled dialog.
    if (c.folder) port.folder = tmp.path() / *c.folder;
    // With nullopt as destination the run has to get the folder from the port.
    EXPECT_EQ(ConvertOrRefusal(port, {std::nullopt, true}, tmp.path() / "src" / "alice.kmc"),
              c.outcome);
    // Asked once even where the run is refused: the clash with the source can only be seen when
    // the folder is known, which is after the confirmation.
    EXPECT_EQ(port.asked.size(), 1u);
    if (!c.confirm) {
      EXPECT_TRUE(port.folder_starts.empty());
    } else {
      // The dialog opens at the folder of the base file.
      EXPECT_EQ(port.folder_starts, std::vector<fs::path>{tmp.path() / "src"});
      EXPECT_EQ(port.confirmed_before_folder, 1u);
    }
    // An empty optional differs from any value, so this branch takes the refused case along with
    // the cancelled ones.
    if (c.outcome != ConvertOutcome::kWritten) {
      EXPECT_TRUE(port.messages.empty());
      EXPECT_EQ(Snapshot(tmp.path()), before);
      if (c.outcome == kRefused) {
        EXPECT_EQ(port.report.back(),
                  kSourceOverwritten + (tmp.path() / "src" / "alice.kmc").string());
        ASSERT_TRUE(port.refusal);
        EXPECT_TRUE(port.refusal->reported());
      }
      continue;
    }
    const fs::path out = tmp.path() / "mine";
    EXPECT_EQ(port.messages, std::vector<std::string>{kDoneText + (kWrittenTo + out.string())});
    // {topic} is an obsolete tag: it is reported, but its text is copied as it stands.
    EXPECT_EQ(ReadRaw(out / "Chara" / "t0.kmd"), "{topic}\r\n");
    EXPECT_TRUE(fs::exists(out / "alice.kmc"));
    EXPECT_EQ(ReadRaw(tmp.path() / "src" / "alice.kmc"), before.at("src/alice.kmc"));
  }
}

TEST(ConvertCharacter, RefusesNamesThatLeadOutOfTheDestination) {
  struct Case {
    const char* name;
    std::string folder;
    std::string data_name;  // the first data file
    std::string offending;  // "" when the base file is fine
  };
  // Both slash and backslash separate, and a drive letter is refused even without a separator, as
  // in "d:evil.txt". A ".." component is enough for a refusal: "Chara\\.." would end in the
  // destination itself and is still turned down. Dots within a longer name are fine, and so are
  // dots after 95 5C, where the second byte belongs to the character.
  const Case cases[] = {
      {"dot-dot folder", "..", "t0.txt", ".."},
      {"dot-dot inside folder", "a\\..\\..\\out", "t0.txt", "a\\..\\..\\out"},
      {"dot-dot last in folder", "Chara\\..", "t0.txt", "Chara\\.."},
      {"dot-dot data, backslash", "Chara", "..\\..\\evil.txt", "..\\..\\evil.txt"},
      {"dot-dot data, slash", "Chara", "../evil.txt", "../evil.txt"},
      {"absolute folder, backslash", "\\tmp\\evil", "t0.txt", "\\tmp\\evil"},
      {"absolute folder, slash", "/tmp/evil", "t0.txt", "/tmp/evil"},
      {"absolute data", "Chara", "/tmp/evil.txt", "/tmp/evil.txt"},
      {"drive folder", "C:\\Chara", "t0.txt", "C:\\Chara"},
      {"drive data", "Chara", "d:evil.txt", "d:evil.txt"},
      {"dots inside names are fine", "..Chara", "a..b.txt", ""},
      {"a trail byte 0x5C before dots is no separator", "\x95\x5C..", "t0.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    // Two levels down, so that a file written through "..\\..\\" would still land inside the
    // temporary folder, where Snapshot sees it.
    const fs::path root = tmp.path() / "deep" / "out";
    fs::create_directories(root);
    std::vector<std::string> names = kMissingNames;
    names[0] = c.data_name;
    WriteRaw(tmp.path() / "src" / "alice.txt", Crlf(BaseLines(c.folder, names)));
    const auto before = Snapshot(tmp.path());
    RecordingPort port;
    const std::optional<ConvertOutcome> outcome =
        ConvertOrRefusal(port, {root, true}, tmp.path() / "src" / "alice.txt");
    if (c.offending.empty()) {
      EXPECT_EQ(outcome, ConvertOutcome::kWritten);
      continue;
    }
    EXPECT_EQ(outcome, kRefused);
    ASSERT_FALSE(port.report.empty());
    // The names are judged before any data file is opened, so this entry comes first.
    EXPECT_EQ(port.report[0], kUnsafeName + c.offending);
    // The name itself is never looked for; an unsafe folder holds every data file, so none is.
    // The other data files are still read, so that every reason shows at once.
    for (std::size_t i = 1; i < port.report.size(); ++i) {
      EXPECT_EQ(port.report[i].find("evil"), std::string::npos) << port.report[i];
    }
    // Six "NotFound" after an unsafe data name.
    EXPECT_EQ(port.report.size(), c.offending == c.folder ? 1u : 7u);
    ASSERT_TRUE(port.refusal);
    EXPECT_TRUE(port.refusal->reported());
    // With the destination given, the refusal comes before the confirmation, so the user is not
    // asked about a run that cannot go ahead.
    EXPECT_TRUE(port.asked.empty());
    EXPECT_EQ(Snapshot(tmp.path()), before);
  }
}

TEST(ConvertCharacter, RefusesToOverwriteAFileItRead) {
  // The base file chosen in the destination itself with the extension ".kmc", the destination
  // reached through a link.
  {
    TempDir tmp;
    WriteRaw(tmp.path() / "out" / "alice.kmc", Crlf(BaseLines("Chara", kMissingNames)));
    fs::create_directory_symlink(tmp.path() / "out", tmp.path() / "link");
    const auto before = Snapshot(tmp.path());
    RecordingPort port;
    // As text the two paths differ, but link/alice.kmc and out/alice.kmc are one file. The refusal
    // depends on comparing what the paths lead to, not how they are spelt.
    EXPECT_EQ(ConvertOrRefusal(port, {tmp.path() / "link", true}, tmp.path() / "out" / "alice.kmc"),
              kRefused);
    ASSERT_FALSE(port.report.empty());
    EXPECT_EQ(port.report.back(),
              kSourceOverwritten + (tmp.path() / "link" / "alice.kmc").string());
    EXPECT_TRUE(port.asked.empty());
    EXPECT_EQ(Snapshot(tmp.path()), before);
  }
  // A data file already named ".kmd" in the folder that is also the destination.
  {
    TempDir tmp;
    std::vector<std::string> names = kMissingNames;
    // The output of "talk.kmd" is "talk.kmd" again, so with a shared folder the file would replace
    // itself.
    names[3] = "talk.kmd";
    WriteRaw(tmp.path() / "alice.txt", Crlf(BaseLines("Chara", names)));
    WriteRaw(tmp.path() / "Chara" / "talk.kmd", "{$name}\r\n");
    const auto before = Snapshot(tmp.path());
    RecordingPort port;
    EXPECT_EQ(ConvertOrRefusal(port, {tmp.path(), true}, tmp.path() / "alice.txt"), kRefused);
    // Six "NotFound" lines, one "Open" line and the refusal. The clash does not keep the remaining
    // files from being read.
    ASSERT_EQ(port.report.size(), 8u);
    EXPECT_EQ(port.report[3], "Open: " + (tmp.path() / "Chara" / "talk.kmd").string() + " ...");
    EXPECT_EQ(port.report[7], kSourceOverwritten + (tmp.path() / "Chara" / "talk.kmd").string());
    EXPECT_EQ(Snapshot(tmp.path()), before);
  }
}

// A write that would fail is found by the plan before anything is written.
TEST(ConvertCharacter, FileErrorsStopTheRunBeforeAnyWrite) {
  TempDir tmp;
  WriteRaw(tmp.path() / "alice.txt", Crlf(BaseLines("Chara", kMissingNames)));
  const fs::path root = tmp.path() / "out";
  // The file can neither be created nor replaced while a folder has its name.
  fs::create_directories(root / "Chara" / "t3.kmd");  // a folder where the fourth file goes
  RecordingPort port;
  try {
    // This is thrown as a file error with the system's reason, not returned as an outcome, so
    // reaching the next line is the failure.
    ConvertCharacter(port, {root, true}, tmp.path() / "alice.txt");
    ADD_FAILURE() << "no error";
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル " + (root / "Chara" / "t3.kmd").string() +
                                         " を作成できません: Is a directory");
  }
  EXPECT_TRUE(port.messages.empty());
  // The user was not asked either: the obstacle is found before the confirmation.
  EXPECT_TRUE(port.asked.empty());
  const std::map<std::string, std::string> expected = {{"Chara", "<dir>"},
                                                       {"Chara/t3.kmd", "<dir>"}};
  EXPECT_EQ(Snapshot(root), expected);

  // A new port, so that its empty report shows that nothing was noted before the base file failed
  // to open.
  RecordingPort missing;
  EXPECT_THROW(ConvertCharacter(missing, {root, true}, tmp.path() / "nobody.txt"), EFOpenError);
  EXPECT_TRUE(missing.report.empty());
}

// Names that lose or hide data: two names written to one ".kmd", a NUL in a data file. Each is
// refused with a report line naming what is wrong, and nothing is written.
TEST(ConvertCharacter, RefusesWhatWouldBeLostWithoutAWord) {
  constexpr const char* kSameDestination =
      "二つのデータファイルが同じファイルに書き出されることになるので、何も書き出さずに中止しまし"
      "た: ";
  constexpr const char* kHasNul = "NUL バイトを含むので、何も書き出さずに中止しました: ";
  struct Case {
    const char* name;
    std::vector<std::string> names;
    std::map<std::string, std::string> files;  // below Chara
    std::vector<std::string> report;           // {} : "at" is put before each path below
  };
  // Only the extension is replaced, so a.txt and a.dat both become a.kmd. A.kmd and a.kmd would be
  // two files on Linux but one where names ignore case, so they clash too. The second case writes
  // no data file: the names alone are enough.
  const std::vector<Case> cases = {
      {"two names, one .kmd",
       {"a.txt", "t1.txt", "a.dat", "t3.txt", "t4.txt", "t5.txt", "t6.txt"},
       {{"a.txt", "x\r\n"}, {"a.dat", "y\r\n"}},
       {std::string(kSameDestination) + "a.txt, a.dat"}},
      {"names differing in case only, one .kmd",
       {"t0.txt", "A.txt", "t2.txt", "t3.txt", "t4.txt", "t5.txt", "a.dat"},
       {},
       {std::string(kSameDestination) + "A.txt, a.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path root = tmp.path() / "out";
    fs::create_directories(root);
    WriteRaw(tmp.path() / "alice.txt", Crlf(BaseLines("Chara", c.names)));
    for (const auto& [name, content] : c.files) WriteRaw(tmp.path() / "Chara" / name, content);
    const auto before = Snapshot(tmp.path());
    RecordingPort port;
    EXPECT_EQ(ConvertOrRefusal(port, {root, true}, tmp.path() / "alice.txt"), kRefused);
    // The names are looked at first; the data files are then read all the same, so that every
    // reason shows at once.
    ASSERT_FALSE(port.report.empty());
    // Only the first entry is compared, because the lines about the data files follow it.
    EXPECT_EQ(std::vector<std::string>{port.report[0]}, c.report);
    EXPECT_TRUE(port.asked.empty());
    EXPECT_EQ(Snapshot(tmp.path()), before);
  }

  // A NUL: every file is still read and reported, then nothing is written.
  TempDir tmp;
  const fs::path root = tmp.path() / "out";
  fs::create_directories(root);
  std::vector<std::string> names = kMissingNames;
  names[0] = "nul.txt";
  names[1] = "ok.txt";
  WriteRaw(tmp.path() / "alice.txt", Crlf(BaseLines("Chara", names)));
  // The length 12 keeps the NUL in the string. LF, lone CR and CR LF each end a line, so the NUL
  // is in the fourth, Line3.
  WriteRaw(tmp.path() / "Chara" / "nul.txt", std::string("a\r\nb\rc\nd\0e\r\n", 12));
  WriteRaw(tmp.path() / "Chara" / "ok.txt", "ok\r\n");
  const auto before = Snapshot(tmp.path());
  RecordingPort port;
  EXPECT_EQ(ConvertOrRefusal(port, {root, true}, tmp.path() / "alice.txt"), kRefused);
  const std::string at = (tmp.path() / "Chara").string() + "/";
  ASSERT_GE(port.report.size(), 3u);
  EXPECT_EQ(port.report[0], "Open: " + at + "nul.txt ...");
  EXPECT_EQ(port.report[1], kHasNul + at + "nul.txt Line3");
  // Reading goes on after the file with the NUL, so one run names the trouble in all files.
  EXPECT_EQ(port.report[2], "Open: " + at + "ok.txt ...");
  EXPECT_TRUE(port.asked.empty());
  EXPECT_EQ(Snapshot(tmp.path()), before);
}

// A character written where names ignore letter case: a name that does not exist as spelt is
// found when exactly one entry differs from it only in case (ASCII and full-width letters); the
// ".kmd" keeps the base file's spelling.
TEST(ConvertCharacter, FindsNamesAsWindowsDoes) {
  constexpr const char* kOtherCase = "大文字と小文字だけが違う名前のファイルを開きます: ";
  constexpr const char* kSeveralCases =
      "大文字と小文字だけが違う名前のファイルが複数あるので、どれも開きません: ";
  TempDir tmp;
  const fs::path root = tmp.path() / "out";
  fs::create_directories(root);
  std::vector<std::string> names = kMissingNames;
  names[0] = "Talk.txt";
  names[1] = EncodeCp932(u"Ｍenu.txt");
  names[2] = "Two.txt";
  // The folder is spelt CHARA here and chara on disk, so the lookup has to ignore case for the
  // folder as well as for the names in it.
  WriteRaw(tmp.path() / "alice.txt", Crlf(BaseLines("CHARA", names)));
  const fs::path chara = tmp.path() / "chara";
  WriteRaw(chara / "talk.txt", "hello\r\n");
  WriteRaw(chara / "ｍenu.txt", "menu\r\n");
  // Neither spelling matches "Two.txt" exactly and both differ from it only in case, so there is
  // no single candidate. The pair can exist only on a file system that tells case apart.
  WriteRaw(chara / "two.txt", "1\r\n");
  WriteRaw(chara / "TWO.txt", "2\r\n");
  RecordingPort port;
  ASSERT_EQ(ConvertCharacter(port, {root, true}, tmp.path() / "alice.txt"),
            ConvertOutcome::kWritten);
  // `asked` is the path as the base file spells it, `at` the one found on disk; the report shows
  // both.
  const std::string asked = (tmp.path() / "CHARA").string() + "/";
  const std::string at = chara.string() + "/";
  ASSERT_GE(port.report.size(), 6u);
  EXPECT_EQ(port.report[0], kOtherCase + asked + "Talk.txt -> " + at + "talk.txt");
  EXPECT_EQ(port.report[1], "Open: " + at + "talk.txt ...");
  EXPECT_EQ(port.report[2], kOtherCase + asked + "Ｍenu.txt -> " + at + "ｍenu.txt");
  EXPECT_EQ(port.report[3], "Open: " + at + "ｍenu.txt ...");
  // With two candidates neither is opened. The name counts as missing, and the next entry lists
  // both so that the user can choose.
  EXPECT_EQ(port.report[4], "NotFound: " + asked + "Two.txt");
  EXPECT_EQ(port.report[5], kSeveralCases + at + "TWO.txt, " + at + "two.txt");
  EXPECT_EQ(ReadRaw(root / "CHARA" / "Talk.kmd"), "hello\r\n");
  EXPECT_EQ(ReadRaw(root / "CHARA" / "Ｍenu.kmd"), "menu\r\n");
  // Treated like any missing data file: the ".kmd" is written, but empty.
  EXPECT_EQ(ReadRaw(root / "CHARA" / "Two.kmd"), "");
}

}  // namespace
}  // namespace kormo
