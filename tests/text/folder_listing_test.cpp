// A chooser's view of a folder: every name as its bytes, folders first, hidden names left out.
#include "text/folder_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "text/faulty_file_system.h"

namespace kormo {
namespace {

using testing::TempDir;
using testing::WriteRaw;

TEST(MatchesAnyPattern, StarAndExtensionsWithoutAsciiCase) {
  // A pattern has to cover the whole name, so a.txt.bak fails, and the star may stand for nothing,
  // so .txt alone matches.
  const std::vector<std::string> text_and_data = {"*.txt", "*.kmd"};
  const struct {
    const char* name;
    bool matches;
  } cases[] = {
      {"talk.txt", true},   {"TALK.TXT", true},     {"menu.Kmd", true},
      {"a.kmc", false},     {"txt", false},         {".txt", true},
      {"a.txt.bak", false}, {"\xFF\xFE.txt", true},  // bytes that are not UTF-8 before the
                                                     // extension
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesAnyPattern(c.name, text_and_data), c.matches) << c.name;
  }
  EXPECT_TRUE(MatchesAnyPattern("anything", {"*"}));
  // An empty list lets no name through; showing everything takes an explicit "*".
  EXPECT_FALSE(MatchesAnyPattern("anything", {}));
}

TEST(ListFolderForChoice, ListsNamesThatAreNotUtf8FoldersFirstHiddenLeftOut) {
  TempDir dir;
  WriteRaw(dir / "b.txt", "x");
  WriteRaw(dir / "A.TXT", "x");
  WriteRaw(dir / "\xFF\xFE\x83\x65.txt", "x");  // cp932 bytes as a name, as an old archive leaves
  WriteRaw(dir / "notes.md", "x");
  WriteRaw(dir / ".hidden.txt", "x");
  std::filesystem::create_directory(dir / "zeta");
  std::filesystem::create_directory(dir / "Alpha");
  std::filesystem::create_directory(dir / "\x82\xA0");  // a folder named in cp932
  // The target is relative to the link's own folder, so this one leads to zeta, while the next
  // leads to nothing.
  ASSERT_EQ(::symlink("zeta", (dir / "link-to-folder").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling.txt").c_str()), 0);

  std::vector<FolderEntry> entries;
  // The pattern applies to files only: Alpha is listed without matching *.txt, but notes.md is
  // dropped. The hidden file is dropped although its name does match.
  ASSERT_EQ(ListFolderForChoice(HostFileSystem(), dir.path(), {"*.txt"}, &entries), 0);
  std::vector<std::string> shown;
  shown.reserve(entries.size());
  for (const FolderEntry& entry : entries) {
    shown.push_back((entry.folder ? "dir " : "file ") + entry.name);
  }
  // A link to a folder counts as a folder, and a dangling link is still offered as a file. Within
  // both groups, names starting with bytes above 0x7F come after the ASCII ones, an order that a
  // signed comparison of bytes would reverse.
  EXPECT_EQ(shown, (std::vector<std::string>{"dir Alpha", "dir link-to-folder", "dir zeta",
                                             "dir \x82\xA0", "file A.TXT", "file b.txt",
                                             "file dangling.txt", "file \xFF\xFE\x83\x65.txt"}));
}

TEST(ListFolderForChoice, AFolderThatCannotBeReadGivesItsReason) {
  FaultyFileSystem faulty(HostFileSystem());
  faulty.FailEvery("List", EACCES);
  TempDir dir;
  WriteRaw(dir / "a.txt", "x");
  // The stale entry shows that a failed listing empties the output instead of leaving the last
  // folder's names in it.
  std::vector<FolderEntry> entries = {{"stale", false}};
  // The faulty file system is passed in directly, so no ScopedFileSystem is needed. The folder
  // does hold a matching file, so the empty result comes from the failure.
  EXPECT_EQ(ListFolderForChoice(faulty, dir.path(), {"*"}, &entries), EACCES);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(ListFolderForChoice(HostFileSystem(), dir / "missing", {"*"}, &entries), ENOENT);
}

}  // namespace
}  // namespace kormo
