/*
 * Checks how names of arbitrary bytes are made fit to show. ShowUtf8 swaps bytes that are not
 * valid UTF-8 for U+FFFD, which loses them, while QuoteName and EscapeControls write them as octal
 * escapes that can still be read. ShowPath has to agree with QuoteName, and the file errors build
 * their messages in the same form.
 */
#include "text/show_path.h"

#include <gtest/gtest.h>

#include <string>

#include "text/file_error.h"

namespace kormo {
namespace {

// Each bad byte gets its own U+FFFD, so the cut sequence E4 BA gives two. In the cp932 name only
// 0x95 is replaced; 0x5C is a valid ASCII backslash and stays.
TEST(ShowUtf8, InvalidBytesShowAsReplacementCharacters) {
  struct Case {
    const char* name;
    std::string bytes, shown;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"valid UTF-8 as it is", "/tmp/\xE4\xBA\xBA\xE6\xA0\xBC.txt",
       "/tmp/\xE4\xBA\xBA\xE6\xA0\xBC.txt"},
      {"cp932 name", "/d/\x95\x5C.txt", "/d/\xEF\xBF\xBD\\.txt"},
      {"cut sequence then ASCII",
       "a\xE4\xBA"
       "b",
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},
      {"last byte alone", "a\xC3", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShowUtf8(c.bytes), c.shown);
  }
}

TEST(QuoteName, QuotesAndEscapesOnlyWhatATerminalWouldActOn) {
  // `quoted` gains surrounding quotes only when something in the name needs an escape; a blank
  // does not. `escaped` never has them, and so leaves a quote or backslash of the name alone.
  struct Case {
    const char* name;
    std::string bytes, quoted, escaped;
  };
  // Octal escapes have three digits, so a digit that follows cannot be taken into them: "\2332J"
  // is byte 0x9B, then "2J". C2 9B is the control character U+009B and is escaped byte by byte,
  // while C2 A0, a no-break space, passes.
  const Case cases[] = {
      {"empty", "", "", ""},
      {"plain with a blank", "/tmp/a b.txt", "/tmp/a b.txt", "/tmp/a b.txt"},
      {"Japanese as it is", "/tmp/\xE4\xBA\xBA\xE6\xA0\xBC.txt",
       "/tmp/\xE4\xBA\xBA\xE6\xA0\xBC.txt", "/tmp/\xE4\xBA\xBA\xE6\xA0\xBC.txt"},
      {"newline forges no line", "a\nb.txt:1: error: x", "\"a\\nb.txt:1: error: x\"",
       "a\\nb.txt:1: error: x"},
      {"escape sequence", "x\x1B]0;title\x07y", "\"x\\033]0;title\\ay\"", "x\\033]0;title\\ay"},
      {"tab, CR, DEL", "a\tb\rc\x7F", "\"a\\tb\\rc\\177\"", "a\\tb\\rc\\177"},
      {"8-bit CSI",
       "a\xC2\x9B"
       "2J",
       "\"a\\302\\2332J\"", "a\\302\\2332J"},
      {"NBSP stays",
       "a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b"},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
      {"cp932 bytes", "/d/\x95\x5C.txt", "\"/d/\\225\\\\.txt\"", "/d/\\225\\.txt"},
      {"cut sequence then ASCII",
       "a\xE4\xBA"
       "b",
       "\"a\\344\\272b\"", "a\\344\\272b"},
      {"last byte alone", "a\xC3", "\"a\\303\"", "a\\303"},
      {"NUL", std::string("a\0b", 3), "\"a\\000b\"", "a\\000b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuoteName(c.bytes), c.quoted);
    EXPECT_EQ(ShowPath(std::filesystem::path(c.bytes)), c.quoted);
    EXPECT_EQ(EscapeControls(c.bytes), c.escaped);
  }
}

// A file error names its file as every other message does: a name that is not UTF-8 never
// reaches the error box or the terminal as raw bytes, but quoted with its bytes escaped.
TEST(ShowPath, FileErrorsShowTheirPathSo) {
  const std::filesystem::path cp932_name("/d/\x95\x5C.txt");
  // An empty reason also leaves out the ": " that would come before it.
  EXPECT_EQ(std::string(EFOpenError(cp932_name, "").what()),
            "ファイル \"/d/\\225\\\\.txt\" は開けません");
  EXPECT_EQ(std::string(EFCreateError(cp932_name, "No space left on device").what()),
            "ファイル \"/d/\\225\\\\.txt\" を作成できません: No space left on device");
}

}  // namespace
}  // namespace kormo
