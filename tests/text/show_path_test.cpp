#include "text/show_path.h"

#include <gtest/gtest.h>

#include <string>

#include "text/file_error.h"

namespace kormo {
namespace {

TEST(ShowPath, InvalidBytesShowAsReplacementCharacters) {
  struct Case {
    const char* name;
    std::string bytes, shown;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"valid UTF-8 as it is", "/tmp/\xE4\xBA\xBA\xE6\xA0\xBC.txt", "/tmp/\xE4\xBA\xBA\xE6\xA0\xBC.txt"},
      {"cp932 name", "/d/\x95\x5C.txt", "/d/\xEF\xBF\xBD\\.txt"},
      {"cut sequence then ASCII", "a\xE4\xBA" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
      {"last byte alone", "a\xC3", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShowUtf8(c.bytes), c.shown);
    EXPECT_EQ(ShowPath(std::filesystem::path(c.bytes)), c.shown);
  }
}

// A file error names its file as every other message does: a name that is not UTF-8 never
// reaches the error box or the terminal as raw bytes.
TEST(ShowPath, FileErrorsShowTheirPathSo) {
  const std::filesystem::path cp932_name("/d/\x95\x5C.txt");
  EXPECT_EQ(std::string(EFOpenError(cp932_name, "").what()),
            "ファイル /d/\xEF\xBF\xBD\\.txt は開けません");
  EXPECT_EQ(std::string(EFCreateError(cp932_name, "No space left on device").what()),
            "ファイル /d/\xEF\xBF\xBD\\.txt を作成できません: No space left on device");
}

}  // namespace
}  // namespace kormo
