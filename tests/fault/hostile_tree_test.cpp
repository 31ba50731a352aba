// Every writing command over generated hostile trees: symbolic links at output names, on folders
// below the destination, inside the character's folder and in loops; existing outputs with other
// content; folders and FIFOs at file names; read-only files and folders; 2.10 base files; names
// with control characters; data names with sub-folders; an input changed between the plan and
// its commit. Each tree is run twice through kormo-cli (in-process): as a dry run and for real.
// Checked for every tree:
//  - the dry run changes nothing, and gives the run's exit status (unless the tree changes
//    between the plan and the commit, which only the real run can meet);
//  - a run that fails changes nothing anywhere (the whole tree, outside the destination too);
//  - a run that succeeds changes only files it plans (outputs and their "~" backups, folders
//    below the destination), writes every output, and writes through no link;
//  - no temporary file is left.
// As root, the same trees are also run by an unprivileged user (nobody) in a child process.
//
// Adding a command (encrypt, decrypt): add a row to Commands(): a Build that plants its inputs in
// the World from the random generator (using the hostile pieces below as it sees fit), the
// arguments of its dry run and its real run, and the names a successful run may change (Allowed).
// A seed that ever fails goes into kFixedSeeds, so that it is run on every build.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/command_line.h"
#include "temp_dir.h"
#include "text/faulty_file_system.h"
#include "text/file_system.h"
#include "tree_snapshot.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;
using ::kormo::testing::Snapshot;
using ::kormo::testing::TempDir;
using ::kormo::testing::Tree;
using ::kormo::testing::WriteRaw;

constexpr int kTrees = 300;  // per user
constexpr unsigned kFixedSeeds[] = {1u};
constexpr uid_t kNobody = 65534;

// The tree one run works in: `root` holds the character ("chr"), the destination ("out") and
// files outside both ("outside"), which no run may change.
struct World {
  fs::path root;
  std::mt19937 random;
  std::vector<std::string> changed_later;  // inputs to change between the plan and the commit
  bool Chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
};

struct WritingCommand {
  const char* name;
  void (*build)(World& world);
  std::vector<std::string> (*args)(const World& world, bool dry_run);
  // A name (relative to root) a successful run may change or make: a file, or a folder.
  bool (*allowed)(const std::string& name, bool folder);
};

std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// --- convert ---------------------------------------------------------------------------------

void BuildConvert(World& w) {
  const fs::path chr = w.root / "chr";
  const fs::path out = w.root / "out";
  fs::create_directories(w.root / "outside/dir");
  WriteRaw(w.root / "outside/victim", "victim\r\n");
  WriteRaw(w.root / "outside/secret", "secret\r\n");
  std::vector<std::string> names;
  for (int i = 0; i < 7; ++i) names.push_back("t" + std::to_string(i) + ".txt");
  if (w.Chance(15)) names[w.Pick(7)] = "sub\\w.txt";
  if (w.Chance(10)) names[w.Pick(7)] = "c\x1b[31m\x01.txt";
  std::string folder = "Chara";
  if (w.Chance(5)) folder = "alice.kmc";
  if (w.Chance(8)) {
    WriteRaw(chr / "alice.txt", Crlf({"version", "210", "name", "A", "folder", folder}));
  } else {
    std::vector<std::string> lines = {"Kormo 2.00", "Alice", folder};
    lines.insert(lines.end(), names.begin(), names.end());
    lines.push_back("face.gif");
    WriteRaw(chr / "alice.txt", Crlf(lines));
  }
  for (std::string name : names) {
    for (char& c : name) c = c == '\\' ? '/' : c;
    if (w.Chance(80)) WriteRaw(chr / folder / name, "{topic}\r\n" + name + "\r\n");
  }
  fs::create_directories(chr / folder);
  // Inside the character's folder.
  if (w.Chance(15)) {
    fs::remove(chr / folder / "t1.txt");
    fs::create_symlink(w.Chance(50) ? w.root / "outside/secret" : fs::path("t0.txt"),
                       chr / folder / "t1.txt");
  }
  if (w.Chance(5)) {
    fs::remove(chr / folder / "t2.txt");
    fs::create_symlink("t2.txt", chr / folder / "t2.txt");  // a loop
  }
  if (w.Chance(5)) {
    fs::remove(chr / folder / "t3.txt");
    ::mkfifo((chr / folder / "t3.txt").c_str(), 0600);
  }
  if (w.Chance(10) && fs::is_regular_file(chr / folder / "t0.txt")) {
    w.changed_later.push_back("chr/" + folder + "/t0.txt");
  }
  // The destination.
  fs::create_directories(out);
  if (w.Chance(20)) return;  // an empty destination
  if (w.Chance(10)) {
    fs::create_directory_symlink(w.root / "outside/dir", out / folder);
  } else if (w.Chance(70)) {
    fs::create_directories(out / folder);
  }
  const fs::path data = out / folder;
  const std::vector<std::function<void()>> hostile = {
      [&] { fs::create_symlink("../../outside/victim", data / "t4.kmd"); },
      [&] { fs::create_symlink(w.root / "outside/victim", out / "alice.kmc"); },
      [&] { fs::create_symlink("t5.kmd", data / "t5.kmd"); },
      [&] { WriteRaw(data / "t0.kmd", "hand-edited\r\n"); },
      [&] { WriteRaw(out / "alice.kmc", "an older one\r\n"); },
      [&] { fs::create_directories(data / "t6.kmd"); },
      [&] { ::mkfifo((data / "t2.kmd").c_str(), 0600); },
      [&] {
        WriteRaw(data / "t3.kmd", "read-only\r\n");
        ::chmod((data / "t3.kmd").c_str(), 0444);
      },
      [&] {
        WriteRaw(data / "t1.kmd", "old\r\n");
        fs::create_directories(data / "t1.kmd~");
      },
      [&] { ::chmod(data.c_str(), 0555); },
  };
  for (const auto& plant : hostile) {
    std::error_code ec;
    if (!fs::is_directory(data, ec) || fs::is_symlink(data, ec) || !w.Chance(12)) continue;
    try {
      plant();
    } catch (const fs::filesystem_error&) {
      // Another piece took the name already: the tree is hostile enough.
    }
  }
}

std::vector<std::string> ConvertArgs(const World& w, bool dry_run) {
  return {"convert", dry_run ? "--dry-run" : "--yes", "--quiet", "--out-dir",
          (w.root / "out").string(), (w.root / "chr/alice.txt").string()};
}

bool ConvertMayChange(const std::string& name, bool folder) {
  if (name != "out" && name.rfind("out/", 0) != 0) return false;
  if (folder) return true;
  for (const char* end : {".kmd", ".kmc", ".kmd~", ".kmc~"}) {
    if (name.ends_with(end)) return true;
  }
  return false;
}

const WritingCommand kCommands[] = {
    {"convert", BuildConvert, ConvertArgs, ConvertMayChange},
};

// --- the harness -----------------------------------------------------------------------------

// kormo-cli's exit status for `args`, as its main gives it.
int ExitStatus(const std::vector<std::string>& args) {
  try {
    cli::CommandLine command_line;
    return command_line.Run(args);
  } catch (const cli::EUsageError&) {
    return 1;
  } catch (const std::exception&) {
    return 2;
  }
}

// Runs one tree; returns what went wrong ("" when nothing).
std::string RunTree(const WritingCommand& command, unsigned seed, const fs::path& base) {
  const fs::path root = base / ("tree-" + std::to_string(seed));
  fs::create_directories(root);
  World w{root, std::mt19937(seed), {}};
  try {
    command.build(w);
  } catch (const std::exception& e) {
    return std::string(command.name) + " seed " + std::to_string(seed) + ": building: " +
           e.what() + "\n";
  }
  const Tree before = Snapshot(root);
  std::string problems;
  auto problem = [&](const std::string& what) {
    problems += std::string(command.name) + " seed " + std::to_string(seed) + ": " + what + "\n";
  };

  FaultyFileSystem recording;
  recording.SkipSyncs();
  ScopedFileSystem scope(recording);
  const int dry = ExitStatus(command.args(w, true));
  if (Snapshot(root) != before) problem("the dry run changed the tree");
  recording.Reset();
  recording.SkipSyncs();
  for (const std::string& input : w.changed_later) {
    recording.DoBefore("Lock", [root, input] {
      std::ofstream(root / input, std::ios::app) << "appended\r\n";
    });
  }
  Tree changed_input = before;
  for (const std::string& input : w.changed_later) {
    auto it = changed_input.find(input);
    if (it != changed_input.end()) it->second += "appended\r\n";
  }
  const int real = ExitStatus(command.args(w, false));
  const bool input_changed = !w.changed_later.empty() && recording.Ran("Lock");
  if (dry != real && !input_changed) {
    problem("dry run exit " + std::to_string(dry) + ", real run exit " + std::to_string(real));
  }
  const Tree after = Snapshot(root);
  const Tree& expected_if_failed = input_changed ? changed_input : before;
  for (const auto& [name, entry] : after) {
    if (name.find("~kormo-") != std::string::npos) problem("temporary file left: " + name);
  }
  if (real != 0) {
    if (after != expected_if_failed) problem("a failed run changed the tree");
    return problems;
  }
  if (input_changed) problem("a run whose input changed after the plan succeeded");
  for (const auto& [name, entry] : before) {
    auto it = after.find(name);
    if (it == after.end()) {
      problem("removed: " + name);
    } else if (it->second != entry) {
      if (entry.rfind("link", 0) == 0 || !command.allowed(name, false) ||
          it->second.rfind("file", 0) != 0) {
        problem("changed: " + name);
      }
    }
  }
  for (const auto& [name, entry] : after) {
    if (before.count(name) != 0) continue;
    const bool folder = entry.rfind("folder", 0) == 0;
    if (!command.allowed(name, folder) || (!folder && entry.rfind("file", 0) != 0)) {
      problem("made: " + name);
    }
  }
  if (after.count("out/alice.kmc") == 0) problem("a successful run wrote no base file");
  return problems;
}

std::string RunTrees(const fs::path& base) {
  std::string problems;
  for (const WritingCommand& command : kCommands) {
    for (const unsigned seed : kFixedSeeds) problems += RunTree(command, seed, base);
    for (int i = 0; i < kTrees; ++i) {
      problems += RunTree(command, 1000u + static_cast<unsigned>(i), base);
    }
  }
  return problems;
}

TEST(HostileTrees, EveryWritingCommandPlansWhatItDoes) {
  TempDir dir;
  const std::string problems = RunTrees(dir.path());
  EXPECT_EQ(problems, "");
}

TEST(HostileTrees, AsAnUnprivilegedUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "the other test runs as this user already";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const fs::path report = dir / "report";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string problems;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      problems = "skip";
    } else {
      const fs::path base = dir / "nobody";
      fs::create_directories(base);
      try {
        problems = RunTrees(base);
      } catch (const std::exception& e) {
        problems = std::string("exception: ") + e.what();
      }
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(base, ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
      }
      fs::remove_all(base, ec);
    }
    std::ofstream(report) << problems;
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  const std::string problems = testing::ReadRaw(report);
  if (problems == "skip") GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(problems, "");
}

}  // namespace
}  // namespace kormo
