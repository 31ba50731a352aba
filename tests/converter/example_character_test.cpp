// The sample character of examples/ converts to the committed 2.10 files, byte for byte, with the
// findings the README shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "converter/convert_command.h"
#include "fake_convert_port.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;
using ::kormo::testing::ReadRaw;
using ::kormo::testing::TempDir;

using RecordingPort = ::kormo::testing::FakeConvertPort;

// Every file below `dir` with its bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
  // The key is the path relative to `dir`, so two trees in different places compare equal when
  // their names and bytes match. A missing, extra or renamed file changes the map. The sorted map
  // also removes the unspecified order in which the iterator visits entries.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().lexically_relative(dir).string()] = ReadRaw(e.path());
  }
  return out;
}

TEST(ExampleCharacter, ConvertsToTheCommittedFiles) {
  TempDir tmp;
  // The input path and the paths expected in the report both come from this canonical form,
  // without links or dot parts, so they share one spelling.
  const fs::path source = fs::canonical(kormo::testing::ExamplesFolder() / "hinata");
  RecordingPort port;
  ASSERT_EQ(ConvertCharacter(port, {tmp.path(), true}, source / "hinata.txt"),
            ConvertOutcome::kWritten);

  const std::map<std::string, std::string> expected =
      Files(kormo::testing::ExamplesFolder() / "expected-2.10");
  // Without the count, two empty trees would compare equal on the next line.
  ASSERT_EQ(expected.size(), 8u);  // the base file and seven data files
  EXPECT_EQ(Files(tmp.path()), expected);

  const std::string at = (source / "Hinata").string() + "/";
  // The vectors are compared in order: a finding has to come after the "Open:" line of its own
  // data file and before the next one.
  const std::vector<std::string> expected_report = {
      "Open: " + at + "talk.txt ...",       "Open: " + at + "greet.txt ...",
      "Open: " + at + "reply.txt ...",      "Line0: \r\n仕様が変更されたタグ{Like}",
      "Open: " + at + "word.txt ...",       "Line0: \r\n廃止されたタグ{Topic}",
      "Open: " + at + "event.txt ...",      "Line0: \r\n廃止されたタグ{AutoStudy}",
      "Line1: \r\n{} の数が合っていません", "Open: " + at + "time.txt ...",
      "Open: " + at + "learn.txt ...",      "## Attention ##: 吹き出しの仕様は",
      "リファレンスで確認してください",
  };
  EXPECT_EQ(port.report, expected_report);
  EXPECT_EQ(port.messages.size(), 1u);
}

}  // namespace
}  // namespace kormo
