#include "text/show_path.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace kormo
