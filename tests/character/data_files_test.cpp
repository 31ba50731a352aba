/*
 * Checks how FindName resolves a relative path on a file system that keeps letter case and Unicode
 * forms apart. The exact spelling is taken first, then a single different spelling, which is
 * flagged; several are handed back as candidates with no path chosen. An unreadable folder ends in
 * an exception instead of counting as a missing file.
 */
#include "character/data_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.h"
#include "text/file_error.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

// The parent folders come first because ofstream does not create them and would fail without a
// word.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

TEST(FindName, FindsAsSpeltThenTheOneOtherSpelling) {
  testing::TempDir dir;
  Touch(dir / "chara/talk.txt");
  // These two differ from each other only in letter case, so a request for WORD.txt fits both and
  // neither can be preferred.
  Touch(dir / "chara/Word.txt");
  Touch(dir / "chara/word.TXT");
  Touch(dir / "chara/\u304B\u3099.txt");  // が, decomposed
  fs::create_directories(dir / "chara/sub");
  struct Case {
    const char* name;
    const char* relative;
    const char* found;  // "" when nothing is found
    bool other_spelling;
    FileType type;
    std::size_t candidates;
  };
  const Case cases[] = {
      {"as spelt", "chara/talk.txt", "chara/talk.txt", false, FileType::kRegular, 0},
      {"other letter case", "Chara/TALK.txt", "chara/talk.txt", true, FileType::kRegular, 0},
      {"decomposed on disk", "chara/\u304C.txt", "chara/\u304B\u3099.txt", true, FileType::kRegular,
       0},
      {"a folder", "chara/sub", "chara/sub", false, FileType::kDirectory, 0},
      {"several spellings", "chara/WORD.txt", "", false, FileType::kOther, 2},
      {"missing", "chara/none.txt", "", false, FileType::kOther, 0},
      {"missing folder", "nobody/talk.txt", "", false, FileType::kOther, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FoundName found = FindName(dir.path(), c.relative);
    // The spelling asked for is reported even when nothing is found.
    EXPECT_EQ(found.spelt, dir.path() / c.relative);
    EXPECT_EQ(found.path, *c.found ? dir.path() / c.found : fs::path());
    EXPECT_EQ(found.other_spelling, c.other_spelling);
    // The type is compared only for a hit, so the kOther in the rows without one is a filler.
    if (*c.found) {
      EXPECT_EQ(found.type, c.type);
    }
    EXPECT_EQ(found.candidates.size(), c.candidates);
  }
}

TEST(FindName, BelowTheCurrentFolderFindsRelativePaths) {
  testing::TempDir dir;
  Touch(dir / "chara/talk.txt");
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  // With an empty base folder the paths found stay relative, with no "./" in front.
  const FoundName as_spelt = FindName({}, "chara/talk.txt");
  const FoundName other = FindName({}, "CHARA/talk.txt");
  // The current folder belongs to the whole process, so it is put back before the results are
  // judged and before the temporary folder goes away.
  fs::current_path(before);
  EXPECT_EQ(as_spelt.path, fs::path("chara/talk.txt"));
  EXPECT_EQ(other.path, fs::path("chara/talk.txt"));
  EXPECT_TRUE(other.other_spelling);
}

TEST(FindName, ThrowsWhenTheFileSystemCannotSay) {
  if (::geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
  testing::TempDir dir;
  Touch(dir / "chara/talk.txt");
  // Without search permission on the folder, looking up the file in it is denied, which is a
  // different answer from "no such file".
  fs::permissions(dir / "chara", fs::perms::none);
  EXPECT_THROW(FindName(dir.path(), "chara/talk.txt"), EFOpenError);
  // Given back so that the folder's contents can be deleted again.
  fs::permissions(dir / "chara", fs::perms::owner_all);
}

}  // namespace
}  // namespace kormo
