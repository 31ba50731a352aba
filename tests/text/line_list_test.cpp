/*
 * Checks how a text becomes a list of lines and is written back, in memory and through files. One
 * table drives both ways, so SplitLines, JoinLines, SetText, LoadFromFile and SaveToFile are held
 * to the same rule: CR LF, a lone CR and a lone LF each end a line, and a NUL ends the text.
 * Writing puts CR LF after every line, so the output may differ from the input. The later tests
 * cover edits by index, range checks and a load that fails.
 */
#include "text/line_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "text/file_error.h"

namespace kormo {
namespace {

using Lines = std::vector<std::string>;
using testing::ReadRaw;
using testing::TempDir;
using testing::WriteRaw;

// `joined` differs from `text` wherever a break was not CR LF or the last line had none: "a\nb"
// comes back as "a\r\nb\r\n".
struct SplitCase {
  const char* name;
  std::string text;
  Lines lines;
  std::string joined;  // what saving the loaded list writes
};

// In "a\r\r\nb" the first CR is not followed by LF and so ends "a" alone; the CR LF after it then
// ends an empty line, giving "a", "", "b". Rows with a NUL pass a length, since a plain literal
// would stop at the NUL.
const SplitCase kSplitCases[] = {
    {"empty", "", {}, ""},
    {"only CR LF is one empty line", "\r\n", {""}, "\r\n"},
    {"CR LF", "a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
    {"LF without final break", "a\nb", {"a", "b"}, "a\r\nb\r\n"},
    {"lone CR", "a\rb", {"a", "b"}, "a\r\nb\r\n"},
    {"CR CR LF", "a\r\r\nb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
    {"LF CR", "a\n\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
    {"LF LF", "a\n\n", {"a", ""}, "a\r\n\r\n"},
    {"final lone CR", "a\r", {"a"}, "a\r\n"},
    {"leading break", "\nx", {"", "x"}, "\r\nx\r\n"},
    {"NUL ends the text", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}, "a\r\nb\r\n"},
    {"NUL first", std::string("\0a", 2), {}, ""},
    {"blanks and tabs kept", " a\t\r\n\t", {" a\t", "\t"}, " a\t\r\n\t\r\n"},
    // Trail bytes that equal ASCII punctuation are plain bytes here; no byte of a
    // double-byte character is CR or LF.
    {"double-byte text",
     "\x95\x5C{\x83\x7C}\r\n\x82\xA0",
     {"\x95\x5C{\x83\x7C}", "\x82\xA0"},
     "\x95\x5C{\x83\x7C}\r\n\x82\xA0\r\n"},
    {"lone lead byte before break", "\x82\r\n\x82", {"\x82", "\x82"}, "\x82\r\n\x82\r\n"},
};

TEST(LineList, SplitsAndJoins) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitLines(c.text), c.lines);
    LineList list;
    list.Add("old content is replaced");
    list.SetText(c.text);
    EXPECT_EQ(list.lines(), c.lines);
    EXPECT_EQ(list.Text(), c.joined);
    EXPECT_EQ(JoinLines(c.lines), c.joined);
  }
}

// out.txt is reused from row to row, so a save must also drop what a longer earlier one left: "NUL
// first" expects an empty file right after a row that wrote two lines.
TEST(LineList, LoadsAndSavesFilesByteForByte) {
  TempDir dir;
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    WriteRaw(dir / "in.txt", c.text);
    LineList list;
    list.Add("old content is replaced");
    list.LoadFromFile(dir / "in.txt");
    EXPECT_EQ(list.lines(), c.lines);
    list.SaveToFile(dir / "out.txt");
    EXPECT_EQ(ReadRaw(dir / "out.txt"), c.joined);
  }
}

TEST(LineList, LinesPutByTheProgramAreJoinedAsTheyAre) {
  // Only loaded lines are free of breaks; a line put in by the program is written unchanged.
  LineList list;
  // This is one line in the list, but splitting the joined text again would give three: "a", "b"
  // and "".
  list.Add("a\rb");
  list.Add("");
  EXPECT_EQ(list.Text(), "a\rb\r\n\r\n");
}

TEST(LineList, EditsByIndex) {
  LineList list;
  list.Add("b");
  list.Insert(0, "a");
  list.Insert(2, "d");  // at Count(): appends
  list.Insert(2, "c");
  EXPECT_EQ(list.lines(), (Lines{"a", "b", "c", "d"}));
  list.Put(1, "B");
  // The higher index goes first, because deleting index 0 moves every later line down by one.
  list.Delete(3);
  list.Delete(0);
  EXPECT_EQ(list.lines(), (Lines{"B", "c"}));
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Get(1), "c");

  // The copy starts with a line of its own, so the comparison also shows that assignment replaces
  // content and does not append.
  LineList copy;
  copy.Add("x");
  copy = list;
  EXPECT_EQ(copy, list);
  list.Put(0, "changed");
  EXPECT_EQ(copy.Get(0), "B") << "assigning copies the lines";

  copy.Clear();
  EXPECT_EQ(copy.Count(), 0u);
  EXPECT_EQ(copy.Text(), "");
}

// With one line, Insert accepts index 1, the end, and refuses 2; Get, Put and Delete already
// refuse 1. The last check shows that a refused edit changes nothing.
TEST(LineList, RejectsIndexesOutOfRange) {
  LineList list;
  list.Add("a");
  EXPECT_THROW(list.Get(1), std::out_of_range);
  EXPECT_THROW(list.Put(1, "x"), std::out_of_range);
  EXPECT_THROW(list.Insert(2, "x"), std::out_of_range);
  EXPECT_THROW(list.Delete(1), std::out_of_range);
  EXPECT_EQ(list.lines(), Lines{"a"});
}

TEST(LineList, LoadOfAFileThatCannotBeOpenedRaisesTheOpenError) {
  TempDir dir;
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {dir / "missing.txt", "No such file or directory"}, {dir.path(), "Is a directory"}};
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path.string());
    LineList list;
    list.Add("kept");
    try {
      list.LoadFromFile(path);
      // Without this, a load that throws nothing would pass over the message check in the catch
      // block.
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "ファイル " + path.string() + " は開けません: " + reason);
    }
    EXPECT_EQ(list.lines(), Lines{"kept"}) << "a failed load leaves the list as it was";
  }
}

}  // namespace
}  // namespace kormo
