// The commit of a plan of writes with each call of it failing in turn, over the recording file
// system: a failure before the final step leaves every target and backup as it was and no new
// folder; a failure inside it leaves each target old or new exactly as the error reports; nothing
// leaves a temporary file.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "text/faulty_file_system.h"
#include "text/file_error.h"
#include "text/stop_request.h"
#include "text/write_plan.h"
#include "tree_snapshot.h"

namespace kormo {
namespace {

namespace fs = std::filesystem;
using ::kormo::testing::ReadRaw;
using ::kormo::testing::Snapshot;
using ::kormo::testing::TempDir;
using ::kormo::testing::Tree;
using ::kormo::testing::WriteRaw;

// The targets, relative to the root: replaced by a rename, rewritten in place (a second link),
// and new in a new folder.
const std::vector<std::string> kTargets = {"a.kmd", "linked.kmd", "new/deep/c.kmd"};

void Plant(const fs::path& root) {
  fs::remove_all(root);
  fs::create_directories(root);
  WriteRaw(root / "a.kmd", "old a");
  WriteRaw(root / "linked.kmd", "old linked");
  fs::create_hard_link(root / "linked.kmd", root / "other-name");
  WriteRaw(root / "a.kmd~", "older backup");
}

// Plans and commits the three targets; throws what the commit throws.
void Commit(const fs::path& root) {
  WritePlan plan(root);
  std::vector<std::size_t> files;
  files.reserve(kTargets.size());
  for (const std::string& t : kTargets) {
    files.push_back(plan.AddFile(t, {std::nullopt, fs::path(t).filename().string() + "~"}));
  }
  if (!plan.ok()) throw EPlanRefused(plan.problems());
  PlanCommit commit(plan);
  for (std::size_t i = 0; i < files.size(); ++i) commit.Write(files[i], "new " + kTargets[i]);
  commit.Commit();
}

TEST(PlanCommitFaults, EachTargetIsOldOrNewAsReported) {
  TempDir tmp;
  const fs::path root = tmp / "root";
  Plant(root);
  const Tree before = Snapshot(root);
  FaultyFileSystem faulty;
  faulty.SkipSyncs();
  ScopedFileSystem scope(faulty);
  Commit(root);
  const Tree clean = Snapshot(root);
  const std::size_t calls = faulty.calls().size();
  ASSERT_GT(calls, 20u);

  for (std::size_t i = 0; i < calls; ++i) {
    for (const int error : {EIO, ENOSPC, EACCES}) {
      Plant(root);
      faulty.Reset();
      faulty.FailCall(i, error);
      std::string failure;
      std::vector<fs::path> replaced;
      std::vector<fs::path> not_replaced;
      bool in_final_step = false;
      try {
        Commit(root);
      } catch (const ECommitIncomplete& e) {
        failure = e.what();
        replaced = e.replaced();
        not_replaced = e.not_replaced();
        in_final_step = true;
      } catch (const EFileError& e) {
        failure = e.what();
      }
      if (i >= faulty.calls().size()) continue;
      const FaultyFileSystem::Call& call = faulty.calls()[i];
      SCOPED_TRACE(std::to_string(i) + " " + call.op + " " + call.path + " errno " +
                   std::to_string(error) + ": " + failure);
      if (call.op == "RemoveAt" && failure.empty()) continue;  // what it was to remove may stay
      const Tree after = Snapshot(root);
      for (const auto& [name, entry] : after) {
        EXPECT_EQ(name.find("~kormo-"), std::string::npos) << "temporary file left: " << name;
      }
      if (failure.empty()) {
        // Survivable: looking at a temporary name before making it, removing or closing what
        // was only read or is synced already.
        EXPECT_TRUE(call.op == "LinkStatAt" || call.op == "RemoveAt" || call.op == "Close" ||
                    call.op == "ListAttributes" || call.op == "GetAttribute")
            << call.op;
        EXPECT_EQ(after, clean);
        continue;
      }
      if (!in_final_step) {
        // A folder that fails to sync after the renames is part of the final step: it names the
        // targets, all replaced already.
        EXPECT_EQ(after, before);
        continue;
      }
      EXPECT_EQ(replaced.size() + not_replaced.size(), kTargets.size());
      for (const fs::path& done : replaced) {
        const std::string rel = done.lexically_relative(root).string();
        EXPECT_EQ(ReadRaw(done), "new " + rel) << rel;
      }
      for (const fs::path& left : not_replaced) {
        const std::string rel = left.lexically_relative(root).string();
        if (before.count(rel) != 0) {
          EXPECT_EQ(after.at(rel), before.at(rel)) << rel;
        } else {
          EXPECT_EQ(after.count(rel), 0u) << rel;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kormo
