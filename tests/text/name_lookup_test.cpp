// Names found as Windows finds them: letter case of ASCII and full-width Latin letters ignored,
// part by part, and nothing found where two entries differ only in case.
#include "text/name_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteRaw;

TEST(FoldNameCase, FoldsAsciiAndFullWidthLatinLettersOnly) {
  const struct {
    std::string name, folded;
  } cases[] = {
      {"Chara/TALK.txt", "chara/talk.txt"},
      {"ＡＢＣＸＹＺ", "ａｂｃｘｙｚ"},  // U+FF21.. fold to U+FF41..
      {"ａｚ［＠", "ａｚ［＠"},          // already small, or next to the letters: kept
      {"Ä日本", "Ä日本"},                // other letters and characters kept
      {"a\xEF\xBC", "a\xEF\xBC"},        // a sequence cut short is kept as it is
  };
  for (const auto& c : cases) EXPECT_EQ(FoldNameCase(c.name), c.folded) << c.name;
}

TEST(LookUpName, FindsTheOneEntryThatDiffersOnlyInCase) {
  TempDir dir;
  for (const char* name : {"exact.txt", "chara/talk.txt", "chara/ｍenu.txt", "chara/two.txt",
                           "chara/TWO.txt", "Deep/Sub/file.txt"}) {
    WriteRaw(dir / name, "x");
  }
  const struct {
    const char* wanted;
    const char* found;  // "" for none
    std::vector<std::string> candidates;
  } cases[] = {
      {"exact.txt", "exact.txt", {}},
      {"chara/Talk.txt", "chara/talk.txt", {}},
      {"CHARA/TALK.TXT", "chara/talk.txt", {}},  // the folder part folded too
      {"deep/sub/FILE.txt", "Deep/Sub/file.txt", {}},
      {"chara/Ｍenu.txt", "chara/ｍenu.txt", {}},  // full-width letters
      {"chara/Menu.txt", "", {}},                  // an ASCII M is not a full-width one
      {"chara/Two.txt", "", {"chara/TWO.txt", "chara/two.txt"}},
      {"chara/missing.txt", "", {}},
      {"nowhere/talk.txt", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted);
    const NameLookup lookup = LookUpName(dir.path(), c.wanted);
    EXPECT_EQ(lookup.found, *c.found ? dir / c.found : fs::path());
    std::vector<fs::path> candidates;
    for (const std::string& name : c.candidates) candidates.push_back(dir / name);
    EXPECT_EQ(lookup.candidates, candidates);
  }
}

}  // namespace
}  // namespace kormo
