// The committed broken characters (broken/*/), each with the problems planted in it listed in its
// expected.txt: the diagnosis finds every one of them and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doctor/diagnose_character.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;

const fs::path kBroken = KORMO_BROKEN_CHARACTERS;

// The character's base file: the one file beside expected.txt.
fs::path BaseFileOf(const fs::path& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().filename() != "expected.txt") return e.path();
  }
  return {};
}

// "FILE:LINE:CODE" of each line of expected.txt, without its comment.
std::vector<std::string> Expected(const fs::path& dir) {
  std::ifstream in(dir / "expected.txt");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// "FILE:LINE:CODE" of each finding, a merged finding once for each of its lines.
std::vector<std::string> Found(const Diagnosis& d, const fs::path& dir) {
  std::vector<std::string> out;
  for (const Finding& f : d.findings) {
    const std::string file = f.path.lexically_relative(dir).generic_string();
    out.push_back(file + ":" + (f.line ? std::to_string(*f.line) : "-") + ":" + f.code);
    for (const std::size_t line : f.more_lines) {
      out.push_back(file + ":" + std::to_string(line) + ":" + f.code);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(BrokenCharacters, EveryPlantedProblemFoundAndNothingElse) {
  std::vector<fs::path> dirs;
  for (const fs::directory_entry& e : fs::directory_iterator(kBroken)) {
    if (e.is_directory()) dirs.push_back(e.path());
  }
  std::sort(dirs.begin(), dirs.end());
  ASSERT_GE(dirs.size(), 8u);
  std::size_t planted = 0;
  std::size_t found = 0;
  std::size_t real = 0;
  std::size_t all = 0;
  for (const fs::path& dir : dirs) {
    SCOPED_TRACE(dir.filename().string());
    const std::vector<std::string> expected = Expected(dir);
    const std::vector<std::string> got = Found(DiagnoseCharacter(BaseFileOf(dir)), dir);
    std::vector<std::string> missed;
    std::vector<std::string> extra;
    std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(),
                        std::back_inserter(missed));
    std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    EXPECT_EQ(missed, std::vector<std::string>{}) << "planted, not found";
    EXPECT_EQ(extra, std::vector<std::string>{}) << "found, not planted";
    planted += expected.size();
    found += expected.size() - missed.size();
    real += got.size() - extra.size();
    all += got.size();
  }
  // Recall and precision over the whole set, for the record when one of them drops.
  RecordProperty("recall", std::to_string(found) + "/" + std::to_string(planted));
  RecordProperty("precision", std::to_string(real) + "/" + std::to_string(all));
}

}  // namespace
}  // namespace kormo
