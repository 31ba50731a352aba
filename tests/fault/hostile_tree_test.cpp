// Every writing command over generated hostile trees: symbolic links at output names, on folders
// below the destination, inside the character's folder and in loops; existing outputs with other
// content; folders and FIFOs at file names; read-only files and folders; 2.10 base files; names
// with control characters; data names with sub-folders; an input changed between the plan and
// its commit; for encrypt and decrypt also items that are links, missing, doubled, enciphered
// already or not at all, the key file or the list file among the items, NUL in a list file and
// links or folders at ".bak" names; for the filters' -o links, folders and read-only files at the
// output and an input that is its own output. Each tree is run twice through kormo-cli
// (in-process): as a dry run and for real (the filters have no dry run: only the real run).
// Checked for every tree:
//  - the dry run changes nothing, and gives the run's exit status (unless the tree changes
//    between the plan and the commit, which only the real run can meet);
//  - a run that fails changes nothing anywhere (the whole tree, outside the destination too);
//  - a run that succeeds changes only files it plans (convert: outputs and their "~" backups,
//    folders below the destination; encrypt: each item, or the file a link named as item leads
//    to, and its ".bak"; -o: the output, or the file a link named as output leads to), writes
//    every one of them, and writes through no link it did not name;
//  - no temporary file is left.
// As root, the same trees are also run by an unprivileged user (nobody) in a child process.
//
// Adding a command: add a row to kCommands: a build that plants its inputs in the World from the
// random generator (using the hostile pieces as it sees fit, and naming what a successful run
// may and must change), the arguments of its dry run and its real run, and the names a
// successful run may change besides. A seed that ever fails goes into kFixedSeeds, so that it is
// run on every build.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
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

constexpr unsigned kFixedSeeds[] = {1u};
constexpr uid_t kNobody = 65534;

// The tree one run works in: `root` holds the character ("chr"), the destination ("out"), the
// files of a batch or a filter ("w") and files outside all of them ("outside"), which no run may
// change unless a link the user named leads there.
struct World {
  fs::path root;
  std::mt19937 random;
  std::vector<std::string> changed_later;  // inputs to change between the plan and the commit
  // What a successful run writes (relative to root), each with the name its old content must be
  // found under afterwards ("": none is kept). Checked besides the command's own rule.
  std::vector<std::pair<std::string, std::string>> written;
  std::set<std::string> links_replaced;  // links a successful run may replace by a file
  std::vector<std::string> items;        // a batch's items or a filter's files, as named
  bool Chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
};

struct WritingCommand {
  const char* name;
  int trees;  // per user
  void (*build)(World& world);
  // The arguments of a run; a dry run of a command that has none is an empty list.
  std::vector<std::string> (*args)(const World& world, bool dry_run);
  // A name (relative to root) a successful run may change or make: a file, or a folder.
  bool (*allowed)(const World& world, const std::string& name, bool folder);
};

// The bytes of a file of a snapshot entry ("file 0644 <bytes>"); "" for anything else.
std::string BytesOf(const Tree& tree, const std::string& name) {
  auto it = tree.find(name);
  if (it == tree.end() || it->second.rfind("file ", 0) != 0) return {};
  return it->second.substr(10);
}

// The name below root a link at `name` leads to, when it stays below root; "" otherwise.
std::string LeadsTo(const World& w, const std::string& name) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(w.root / name, ec);
  const fs::path root = fs::weakly_canonical(w.root, ec);
  const fs::path inside = real.lexically_relative(root);
  if (ec || inside.empty() || *inside.begin() == "..") return {};
  return inside.string();
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// --- convert ---------------------------------------------------------------------------------

void BuildConvert(World& w) {
  w.written.push_back({"out/alice.kmc", "out/alice.kmc~"});
  const fs::path chr = w.root / "chr";
  const fs::path out = w.root / "out";
  fs::create_directories(w.root / "outside/dir");
  WriteRaw(w.root / "outside/victim", "victim\r\n");
  WriteRaw(w.root / "outside/secret", "secret\r\n");
  std::vector<std::string> names;
  names.reserve(7);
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
  return {"convert",   dry_run ? "--dry-run" : "--yes", "--quiet",
          "--out-dir", (w.root / "out").string(),       (w.root / "chr/alice.txt").string()};
}

bool ConvertMayChange(const World&, const std::string& name, bool folder) {
  if (name != "out" && name.rfind("out/", 0) != 0) return false;
  if (folder) return true;
  for (const char* end : {".kmd", ".kmc", ".kmd~", ".kmc~"}) {
    if (name.ends_with(end)) return true;
  }
  return false;
}

// --- encrypt and decrypt ---------------------------------------------------------------------

constexpr const char* kKey = "secret";

// kormo-cli's exit status for `args`, as its main gives it.
int ExitStatus(const std::vector<std::string>& args);

// Plants a batch below "w": plain items a.txt ... (enciphered first for decrypt), the key file,
// a list file, and hostile pieces among them; the items named go to w.items.
void BuildBatch(World& w, bool decrypt) {
  const fs::path dir = w.root / "w";
  fs::create_directories(w.root / "outside");
  WriteRaw(w.root / "outside/victim", "victim\r\n");
  WriteRaw(w.root / "outside/linked.txt", "linked\r\n");
  WriteRaw(w.root / "key.txt", std::string(kKey) + "\n");
  std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
  if (w.Chance(10)) names.push_back("c\x1b]0;x\x07\x01.txt");
  for (const std::string& name : names) WriteRaw(dir / name, "{t}\r\n" + name + "\r\n");
  if (decrypt) {
    std::vector<std::string> args = {"encrypt", "-q", "-k", (w.root / "key.txt").string()};
    for (const std::string& name : names) args.push_back((dir / name).string());
    args.push_back((w.root / "outside/linked.txt").string());
    if (ExitStatus(args) != 0) throw std::runtime_error("cannot encipher the items");
    for (const std::string& name : names)
      fs::remove(dir / (name.substr(0, name.size() - 4) + ".bak"));
    fs::remove(w.root / "outside/linked.bak");
    if (w.Chance(8)) WriteRaw(dir / "b.txt", "plain\r\n");  // not enciphered
  } else if (w.Chance(8)) {
    // Enciphered already with this key.
    if (ExitStatus({"encrypt", "-q", "-k", (w.root / "key.txt").string(),
                    (dir / "b.txt").string()}) != 0) {
      throw std::runtime_error("cannot encipher b.txt");
    }
    fs::remove(dir / "b.bak");
  }
  // The items as named: some by a link, one twice, the key or the list among them.
  std::vector<std::string> items;
  items.reserve(names.size());
  for (const std::string& name : names) items.push_back("w/" + name);
  const std::vector<std::function<void()>> hostile = {
      [&] {
        fs::remove(dir / "a.txt");
        fs::create_symlink("../outside/linked.txt", dir / "a.txt");  // named: leads to its file
      },
      [&] { fs::create_symlink("../outside/victim", dir / "b.bak"); },
      [&] { fs::create_directories(dir / "c.bak"); },
      [&] { WriteRaw(dir / "a.bak", "an old backup\r\n"); },
      [&] { ::chmod((dir / "b.txt").c_str(), 0444); },
      [&] {
        fs::remove(dir / "c.txt");
        ::mkfifo((dir / "c.txt").c_str(), 0600);
      },
      [&] { fs::remove(dir / "c.txt"); },
      [&] {
        fs::remove(dir / "b.txt");
        WriteRaw(dir / "b.txt", std::string("nul\0inside\r\n", 12));
      },
      [&] { items.push_back("w/./a.txt"); },
      [&] { items.push_back("key.txt"); },
      [&] { items.push_back("list.txt"); },
      [&] {
        fs::create_symlink("loop.txt", dir / "loop.txt");  // a loop
        items.push_back("w/loop.txt");
      },
      [&] { ::chmod(dir.c_str(), 0555); },
  };
  for (const auto& plant : hostile) {
    if (!w.Chance(8)) continue;
    try {
      plant();
    } catch (const fs::filesystem_error&) {
      // Another piece took the name already: the tree is hostile enough.
    }
  }
  // A list file for some of the items, the rest as arguments.
  const bool with_list = w.Chance(40);
  std::string list;
  std::vector<std::string> listed, given;
  for (const std::string& item : items)
    (with_list && w.Chance(50) ? listed : given).push_back(item);
  for (const std::string& item : listed) list += (w.root / item).string() + "\r\n";
  if (with_list && w.Chance(10)) list.insert(list.size() / 2, 1, '\0');
  if (with_list) WriteRaw(w.root / "list.txt", list);
  w.items = listed;
  w.items.insert(w.items.end(), given.begin(), given.end());
  if (with_list)
    w.items.insert(w.items.begin(), "@list");
  else
    w.items.erase(std::remove(w.items.begin(), w.items.end(), "list.txt"), w.items.end());
  for (const std::string& item : items) {
    if (item == "key.txt" || item == "list.txt" || item == "w/./a.txt") continue;
    std::error_code ec;
    const std::string file = fs::is_symlink(w.root / item, ec) ? LeadsTo(w, item) : item;
    if (file.empty()) continue;
    const std::string bak = item.substr(0, item.size() - 4) + ".bak";
    w.written.push_back({file, bak});
    w.links_replaced.insert(bak);
  }
  if (w.Chance(5) && fs::is_regular_file(dir / "c.txt")) w.changed_later.push_back("w/c.txt");
}

void BuildEncrypt(World& w) { BuildBatch(w, false); }
void BuildDecrypt(World& w) { BuildBatch(w, true); }

std::vector<std::string> BatchArgs(const World& w, const char* command, bool dry_run) {
  std::vector<std::string> args = {command, "-q", "-k", (w.root / "key.txt").string()};
  if (dry_run) args.push_back("--dry-run");
  for (const std::string& item : w.items) {
    if (item == "@list") {
      args.push_back("--list");
      args.push_back((w.root / "list.txt").string());
    } else {
      args.push_back((w.root / item).string());
    }
  }
  return args;
}

std::vector<std::string> EncryptArgs(const World& w, bool dry_run) {
  return BatchArgs(w, "encrypt", dry_run);
}
std::vector<std::string> DecryptArgs(const World& w, bool dry_run) {
  return BatchArgs(w, "decrypt", dry_run);
}

bool BatchMayChange(const World& w, const std::string& name, bool folder) {
  if (folder) return false;
  for (const auto& [file, backup] : w.written) {
    if (name == file || name == backup) return true;
  }
  return false;
}

// --- the filters' -o -------------------------------------------------------------------------

// Plants "w/in.txt" and an output name "w/out.txt" with hostile pieces at it; w.items holds the
// input and the output as named.
void BuildFilter(World& w) {
  const fs::path dir = w.root / "w";
  fs::create_directories(w.root / "outside");
  WriteRaw(w.root / "outside/victim", "victim\r\n");
  WriteRaw(dir / "in.txt", "{a|b}\r\n{c}x.gif\r\n");
  std::string out = "w/out.txt";
  const std::vector<std::function<void()>> hostile = {
      [&] { WriteRaw(dir / "out.txt", "old\r\n"); },
      [&] { fs::create_symlink("../outside/victim", dir / "out.txt"); },  // named: written
      [&] { fs::create_symlink("out.txt", dir / "out.txt"); },            // a loop
      [&] { fs::create_directories(dir / "out.txt"); },
      [&] {
        WriteRaw(dir / "out.txt", "read-only\r\n");
        ::chmod((dir / "out.txt").c_str(), 0444);
      },
      [&] { out = "w/missing/out.txt"; },
      [&] { out = "w/in.txt"; },  // the input is its own output
      [&] { fs::remove(dir / "in.txt"); },
      [&] { WriteRaw(dir / "in.txt", std::string("a{\0}\r\n", 6)); },
      [&] { ::chmod(dir.c_str(), 0555); },
  };
  for (const auto& plant : hostile) {
    if (!w.Chance(10)) continue;
    try {
      plant();
    } catch (const fs::filesystem_error&) {
    }
  }
  w.items = {"w/in.txt", out};
  std::error_code ec;
  const std::string file = fs::is_symlink(w.root / out, ec) ? LeadsTo(w, out) : out;
  if (!file.empty()) w.written.push_back({file, ""});
  if (w.Chance(10) && fs::is_regular_file(dir / "in.txt")) w.changed_later.push_back("w/in.txt");
}

std::vector<std::string> FilterArgs(const World& w, const char* command, bool dry_run) {
  if (dry_run) return {};
  return {command, "-q", "-o", (w.root / w.items[1]).string(), (w.root / w.items[0]).string()};
}
std::vector<std::string> MigrateArgs(const World& w, bool dry_run) {
  return FilterArgs(w, "migrate", dry_run);
}
std::vector<std::string> FormatArgs(const World& w, bool dry_run) {
  return FilterArgs(w, "format", dry_run);
}
std::vector<std::string> LinizeArgs(const World& w, bool dry_run) {
  return FilterArgs(w, "linize", dry_run);
}

const WritingCommand kCommands[] = {
    {"convert", 300, BuildConvert, ConvertArgs, ConvertMayChange},
    {"encrypt", 100, BuildEncrypt, EncryptArgs, BatchMayChange},
    {"decrypt", 80, BuildDecrypt, DecryptArgs, BatchMayChange},
    {"migrate -o", 30, BuildFilter, MigrateArgs, BatchMayChange},
    {"format -o", 30, BuildFilter, FormatArgs, BatchMayChange},
    {"linize -o", 30, BuildFilter, LinizeArgs, BatchMayChange},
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
  std::string folder = command.name;
  std::replace(folder.begin(), folder.end(), ' ', '_');
  const fs::path root = base / (folder + "-" + std::to_string(seed));
  if (std::getenv("KORMO_TREE_TRACE") != nullptr) std::fprintf(stderr, "%s\n", root.c_str());
  fs::create_directories(root);
  World w{root, std::mt19937(seed), {}, {}, {}, {}};
  try {
    command.build(w);
  } catch (const std::exception& e) {
    return std::string(command.name) + " seed " + std::to_string(seed) + ": building: " + e.what() +
           "\n";
  }
  const Tree before = Snapshot(root);
  std::string problems;
  auto problem = [&](const std::string& what) {
    problems += std::string(command.name) + " seed " + std::to_string(seed) + ": " + what + "\n";
  };

  FaultyFileSystem recording;
  recording.SkipSyncs();
  ScopedFileSystem scope(recording);
  const std::vector<std::string> dry_args = command.args(w, true);
  const int dry = dry_args.empty() ? -1 : ExitStatus(dry_args);
  if (Snapshot(root) != before) problem("the dry run changed the tree");
  recording.Reset();
  recording.SkipSyncs();
  for (const std::string& input : w.changed_later) {
    recording.DoBefore(
        "Lock", [root, input] { std::ofstream(root / input, std::ios::app) << "appended\r\n"; });
  }
  Tree changed_input = before;
  for (const std::string& input : w.changed_later) {
    auto it = changed_input.find(input);
    if (it != changed_input.end()) it->second += "appended\r\n";
  }
  const int real = ExitStatus(command.args(w, false));
  const bool input_changed = !w.changed_later.empty() && recording.Ran("Lock");
  if (dry != -1 && dry != real && !input_changed) {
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
      if ((entry.rfind("link", 0) == 0 && w.links_replaced.count(name) == 0) ||
          !command.allowed(w, name, false) || it->second.rfind("file", 0) != 0) {
        problem("changed: " + name);
      }
    }
  }
  for (const auto& [name, entry] : after) {
    if (before.count(name) != 0) continue;
    const bool folder = entry.rfind("folder", 0) == 0;
    if (!command.allowed(w, name, folder) || (!folder && entry.rfind("file", 0) != 0)) {
      problem("made: " + name);
    }
  }
  for (const auto& [file, backup] : w.written) {
    auto it = after.find(file);
    if (it == after.end() || it->second.rfind("file", 0) != 0) {
      problem("a successful run did not write " + file);
      continue;
    }
    const std::string old = BytesOf(before, file);
    if (backup.empty() || before.count(file) == 0) continue;
    if (BytesOf(after, backup) != old) {
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): a failure's text, once
      problem("the old content of " + file + " is not in " + backup);
    }
    if (BytesOf(after, file) == old) problem("a successful run left " + file + " as it was");
  }
  return problems;
}

std::string RunTrees(const fs::path& base) {
  std::string problems;
  for (const WritingCommand& command : kCommands) {
    for (const unsigned seed : kFixedSeeds) problems += RunTree(command, seed, base);
    for (int i = 0; i < command.trees; ++i) {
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
