// Every command that writes, run over the recording file system once per call it makes, with that
// call failing (EIO, ENOSPC, EACCES), a write cut short, or a stop requested just before it (as
// a signal arriving then would). After each run: every file the command only reads is byte for
// byte as before, every file it writes holds its old content or the clean run's whole content, no
// temporary file is left, and the run either reports a failure or gives the clean run's result.
// The Encrypt page's batch changes no item before its final step, and a failure inside that step
// names exactly the items it replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/stop_signals.h"
#include "converter/convert_command.h"
#include "fake_convert_port.h"
#include "core/kormo_error.h"
#include "crypt/encrypt_command.h"
#include "temp_dir.h"
#include "text/faulty_file_system.h"
#include "text/file_error.h"
#include "text/stop_request.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;
using testing::ReadRaw;
using testing::TempDir;
using testing::WriteRaw;

// Relative path -> bytes ("<dir>" for a folder).
using Tree = std::map<std::string, std::string>;

Tree Snapshot(const fs::path& dir) {
  Tree out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    out[e.path().lexically_relative(dir).string()] =
        e.is_directory() ? std::string("<dir>") : ReadRaw(e.path());
  }
  return out;
}

void Plant(const fs::path& dir, const Tree& tree) {
  fs::remove_all(dir);
  fs::create_directory(dir);
  for (const auto& [name, bytes] : tree) {
    if (bytes == "<dir>") {
      fs::create_directories(dir / name);
    } else {
      WriteRaw(dir / name, bytes);
    }
  }
}

struct NullEncryptPort final : EncryptPort {
  void SetStatus(std::string_view) override {}
  void ShowMessage(std::string_view) override {}
};

void Batch(const fs::path& dir, TCryptMode mode, const std::vector<std::string>& names) {
  EncryptRequest request;
  request.mode = mode;
  request.key = "k3y";
  for (const std::string& name : names) request.items.push_back((dir / name).string());
  NullEncryptPort port;
  RunEncryptBatch(port, request);
}

void Cli(std::vector<std::string> args, const fs::path& dir) {
  for (std::string& arg : args) {
    if (arg.starts_with('@')) arg = (dir / arg.substr(1)).string();
  }
  cli::CommandLine command_line;
  if (command_line.Run(args) != 0) throw std::runtime_error("exit status not 0");
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

struct Command {
  const char* name;
  Tree tree;
  std::function<void(const fs::path&)> run;
  bool batch = false;  // the Encrypt page's batch
  // Diagnoses again after writing, and reports that: a read that failed before the writes only
  // left out of the first look what the second one shows.
  bool reads_again = false;
};

std::vector<Command> Commands() {
  const std::string plain = Lines({"\\0\\s[0]こんにちは\\e", "line two", ""});
  Tree enciphered;
  {
    TempDir scratch;
    Plant(scratch.path(), {{"a.txt", plain}, {"b.txt", "b\r\n"}});
    Batch(scratch.path(), TCryptMode::cmEncrypt, {"a.txt", "b.txt"});
    enciphered = {{"a.txt", ReadRaw(scratch / "a.txt")}, {"b.txt", ReadRaw(scratch / "b.txt")}};
  }
  const std::string base = Lines({"Kormo 2.00", "Alice", "chara", "t0.txt", "t1.txt", "t2.txt",
                                  "t3.txt", "t4.txt", "t5.txt", "t6.txt", "face.gif"});
  return {
      {"encrypt",
       {{"a.txt", plain}, {"b.txt", "b\r\n"}, {"b.bak", "an old backup"}, {"c.txt", "c\r\n"}},
       [](const fs::path& dir) {
         Batch(dir, TCryptMode::cmEncrypt, {"a.txt", "b.txt", "c.txt"});
       },
       true},
      {"decrypt", enciphered,
       [](const fs::path& dir) {
         Batch(dir, TCryptMode::cmDecrypt, {"a.txt", "b.txt"});
       },
       true},
      {"convert",
       {{"in/alice.txt", base},
        {"in/chara/t0.txt", Lines({"\\0\\s[0]\\w9\\i[1]", "\\b1"})},
        {"in/chara/t1.txt", Lines({"abc", "face.gif"})},
        {"in/chara/t2.txt", ""},
        {"out/chara/t0.kmd", "an old migration"}},
       [](const fs::path& dir) {
         kormo::testing::FakeConvertPort port;
         ConvertOptions options;
         options.destination_root = dir / "out";
         if (ConvertCharacter(port, options, dir / "in/alice.txt") != ConvertOutcome::kWritten) {
           throw std::runtime_error("not written");
         }
       }},
      {"check --fix",
       {{"alice.kmc", Lines({"version",       "210",    "name",
                             "Alice",         "folder", "Chara",
                             "defaultbitmap", "a.gif",  "transparentbitmap",
                             "false",         "data02", "d0.kmd",
                             "dataa1",        "d1.kmd", "dataa2",
                             "d2.kmd",        "datab1", "d3.kmd",
                             "datab2",        "d4.kmd", "datac1",
                             "d5.kmd",        "datac2", "d6.kmd"})},
        {"Chara/d0.kmd", Lines({"{$name}", "ok"})},
        {"Chara/d1.kmd", "{$::a}\nface.gif\r\n"},
        {"Chara/d2.kmd", "x"},
        {"Chara/d3.kmd", "x"},
        {"Chara/d4.kmd", "x"},
        {"Chara/d5.kmd", "x"},
        {"Chara/d6.kmd", "x"}},
       [](const fs::path& dir) {
         // A file the diagnosis could not read is a finding (exit 4): a failure it reports.
         cli::CommandLine command_line;
         int status = 0;
         try {
           status = command_line.Run({"check", "--fix", "-q", (dir / "alice.kmc").string()});
         } catch (const cli::EStoppedBySignal& e) {
           throw EStopped(e.signal());  // what main() would end the program by
         }
         if (status != 0) throw EKormoError("check --fix: exit status " + std::to_string(status));
       },
       false,
       true},
      {"save list",
       {{"list.txt", "old\r\n"}},
       [](const fs::path& dir) {
         SaveFileList(dir / "list.txt", {"a.txt", "サブ/b.txt", ""});
       }},
      {"migrate -o",
       {{"in.txt", Lines({"\\0\\s[0]\\w9", "x.gif"})}, {"out.txt", "old"}},
       [](const fs::path& dir) {
         Cli({"migrate", "-q", "-o", "@out.txt", "@in.txt"}, dir);
       }},
      {"format -o",
       {{"in.txt", "a{b|c}d"}, {"out.txt", "old"}},
       [](const fs::path& dir) {
         Cli({"format", "-o", "@out.txt", "@in.txt"}, dir);
       }},
      {"linize -o",
       {{"in.txt", Lines({"a", "{", "  b", "}"})}},
       [](const fs::path& dir) {
         Cli({"linize", "-o", "@out.txt", "@in.txt"}, dir);
       }},
  };
}

struct Fault {
  const char* name;
  int error;  // an errno value, or one of the two below
  bool short_write;
  int signal;  // a stop requested before the call
};

// The calls whose failure a run may survive, giving the clean result all the same: looks that
// only guard a check the save makes again (Stat, LinkStat) or look for another spelling or a killed
// run's leftovers (List), removing a temporary file, closing a file that was only read, making a
// folder that is there already (one that is not shows at the first save into it), a folder
// that takes no new name (the temporary folder takes the new content instead), a look at a
// temporary name before it is made, and where the folder `dir` really is (a batch tells two
// items' backups apart by it; the name as written serves when it cannot be looked up).
bool MaySurvive(const Command& command, const FaultyFileSystem::Call& call, const Fault& fault,
                const fs::path& dir) {
  const bool temporary = call.path.find("~kormo-") != std::string::npos;
  if (command.reads_again &&
      (call.op == "OpenForReading" || call.op == "StatOpen" || call.op == "Read")) {
    return true;
  }
  return fault.short_write || fault.signal != 0 || call.op == "List" || call.op == "Remove" ||
         call.op == "RemoveAt" || call.op == "Stat" || call.op == "LinkStat" ||
         call.op == "LinkStatAt" || call.op == "CreateFolder" ||
         (call.op == "ResolveLinks" && fs::path(call.path) == dir) ||
         // Attributes that cannot be carried over: the file is rewritten in place instead.
         call.op == "ListAttributes" || call.op == "GetAttribute" || call.op == "SetAttribute" ||
         (call.op == "Close" && (call.reading || temporary)) ||
         (fault.error == EACCES &&
          (call.op == "CreateNew" || call.op == "OpenFolder" || (temporary && call.op != "Write")));
}

TEST(CommandFaults, EveryCallThatFailsLosesNothingAndLeavesNoTemporary) {
  const Fault faults[] = {
      {"EIO", EIO, false, 0},      {"ENOSPC", ENOSPC, false, 0},   {"EACCES", EACCES, false, 0},
      {"short write", 0, true, 0}, {"SIGTERM", 0, false, SIGTERM},
  };
  for (const Command& command : Commands()) {
    SCOPED_TRACE(command.name);
    TempDir root;
    const fs::path dir = root / "work";
    Plant(dir, command.tree);
    const Tree before = Snapshot(dir);
    FaultyFileSystem faulty;
    faulty.SkipSyncs();
    ScopedFileSystem scope(faulty);
    command.run(dir);
    const Tree clean = Snapshot(dir);
    ASSERT_NE(clean, before);
    const std::size_t calls = faulty.calls().size();

    for (std::size_t i = 0; i < calls; ++i) {
      for (const Fault& fault : faults) {
        if (fault.short_write && faulty.calls().size() > i && faulty.calls()[i].op != "Write") {
          continue;
        }
        Plant(dir, command.tree);
        faulty.Reset();
        ClearStopRequest();
        if (fault.short_write) {
          faulty.ShortWriteAt(i);
        } else if (fault.signal != 0) {
          faulty.RequestStopAt(i, fault.signal);
        } else {
          faulty.FailCall(i, fault.error);
        }
        std::string failure;
        bool stopped = false;
        std::vector<std::string> done;
        std::optional<EBatchIncomplete> incomplete;
        try {
          command.run(dir);
        } catch (const EBatchIncomplete& e) {
          failure = e.what();
          incomplete = e;
        } catch (const EStopped& e) {
          failure = e.what();
          done = e.done();
          stopped = true;
        } catch (const EFileError& e) {
          failure = e.what();
        } catch (const EKormoError& e) {
          failure = e.what();
        }
        ClearStopRequest();
        if (i >= faulty.calls().size()) continue;  // the run took another way before this call
        const FaultyFileSystem::Call& call = faulty.calls()[i];
        SCOPED_TRACE(std::to_string(i) + " " + call.op + " " + call.path + ": " + fault.name +
                     "\n" + faulty.Describe());
        const Tree after = Snapshot(dir);
        if (failure.empty()) {
          EXPECT_TRUE(MaySurvive(command, call, fault, dir));
          if (call.op != "Remove") {
            EXPECT_EQ(after, clean);
          }
          continue;
        }
        EXPECT_EQ(stopped, fault.signal != 0) << failure;
        for (const auto& [name, bytes] : after) {
          const auto old = before.find(name);
          const auto made = clean.find(name);
          if (made == clean.end() && old == before.end()) {
            if (call.op != "Remove") ADD_FAILURE() << "left behind: " << name;
            continue;
          }
          const bool is_old = old != before.end() && old->second == bytes;
          const bool is_new = made != clean.end() && made->second == bytes;
          EXPECT_TRUE(is_old || is_new) << name;
        }
        for (const auto& [name, bytes] : before) {
          EXPECT_TRUE(after.count(name) == 1 || clean.count(name) == 0) << "lost: " << name;
        }
        // A batch is all or nothing until its final step; a failure inside that step names the
        // items it replaced, and every other item is as it was.
        if (command.batch) {
          for (const auto& [name, bytes] : clean) {
            if (fs::path(name).extension() == ".bak") continue;
            const std::string item = (dir / name).string();
            const bool replaced = incomplete && std::find(incomplete->replaced().begin(),
                                                          incomplete->replaced().end(),
                                                          item) != incomplete->replaced().end();
            EXPECT_EQ(after.at(name), replaced ? bytes : before.at(name))
                << name << ": " << failure;
          }
        }
        // What a stop names as done is done; what it does not name (a backup aside) is as it was.
        if (stopped) {
          for (const auto& [name, bytes] : clean) {
            const bool named =
                std::find(done.begin(), done.end(), (dir / name).string()) != done.end();
            if (named) {
              EXPECT_EQ(after.at(name), bytes) << name;
            } else if (fs::path(name).extension() != ".bak" && after.count(name) == 1 &&
                       before.count(name) == 1) {
              EXPECT_EQ(after.at(name), before.at(name)) << name;
            } else if (fs::path(name).extension() != ".bak" && before.count(name) == 0) {
              EXPECT_EQ(after.count(name), 0u) << name;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kormo
