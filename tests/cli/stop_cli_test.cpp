// kormo-cli encrypt stopped in the middle of a batch: by SIGINT, SIGTERM or SIGHUP, or by its
// standard output closing. Standard output is a pipe of one page that the test reads only after
// the stop, so the batch waits on a status line before its last item however fast the machine is:
// the stop always falls in the middle of the batch, never after its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kormo::testing::ReadRaw;
using kormo::testing::RunCli;
using kormo::testing::TempDir;
using kormo::testing::WriteRaw;

constexpr const char* kKey = "KORMO_KEY=stop-key";

// A running kormo-cli with stdout on a pipe whose read end is `out`.
struct Child {
  pid_t pid = -1;
  int out = -1;
};

// A pipe as small as the system allows; its size in *size.
void SmallPipe(int fds[2], int* size) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  fcntl(fds[0], F_SETPIPE_SZ, 4096);
  *size = fcntl(fds[0], F_GETPIPE_SZ);
}

// Starts kormo-cli in `cwd` with stdout on the pipe `fds` and stderr to `err`.
Child Start(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& err,
            const int fds[2]) {
  std::vector<std::string> argv_s = kormo::testing::CliArguments(args);
  std::vector<char*> argv = kormo::testing::ArgvOf(argv_s);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in_fd = open("/dev/null", O_RDONLY);
    if (err_fd < 0 || in_fd < 0 || chdir(cwd.c_str()) != 0) _exit(99);
    dup2(in_fd, 0);
    dup2(fds[1], 1);
    dup2(err_fd, 2);
    putenv(const_cast<char*>(kKey));
    execv(argv[0], argv.data());
    _exit(98);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// Waits until `done` holds, or the child has ended, or a generous deadline has passed.
bool WaitFor(pid_t pid, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find("~kormo-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// A batch replaces its files only once every one is ready, so a stop while it prepares them
// changes none: no file, no backup, no temporary file, and the message says so.
TEST(StopCli, ABatchStoppedWhilePreparingChangesNoFile) {
  struct Case {
    const char* name;
    int signal;  // 0: standard output is closed instead
    std::string message;
  };
  const Case cases[] = {
      {"SIGINT", SIGINT, "kormo-cli: stopped by SIGINT: no file was changed\n"},
      {"SIGTERM", SIGTERM, "kormo-cli: stopped by SIGTERM: no file was changed\n"},
      {"SIGHUP", SIGHUP, "kormo-cli: stopped by SIGHUP: no file was changed\n"},
      {"closed output", 0,
       "kormo-cli: cannot write to standard output: Broken pipe; no file was changed\n"},
  };
  // Large enough that a signal often falls inside a file, not only between two.
  std::string text;
  while (text.size() < (std::size_t{1} << 20))
    text += "line " + std::to_string(text.size()) + "\r\n";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    int fds[2];
    int pipe_size = 0;
    SmallPipe(fds, &pipe_size);
    if (pipe_size <= 0 || pipe_size > 16384) {
      close(fds[0]);
      close(fds[1]);
      GTEST_SKIP() << "no small pipe here";
    }
    // Long names make long status lines: "Encrypting: <name>\n" of about 220 bytes each, so the
    // batch waits on the full pipe before its last item.
    std::vector<std::string> items;
    const std::size_t count = static_cast<std::size_t>(pipe_size) / 220 + 3;
    for (std::size_t i = 0; i < count; ++i) {
      items.push_back(std::to_string(100 + i) + "-" + std::string(200, 'x') + ".txt");
      WriteRaw(dir / items.back(), text);
    }
    std::vector<std::string> args = {"encrypt"};
    args.insert(args.end(), items.begin(), items.end());
    const Child child = Start(args, dir.path(), dir / "err", fds);
    const bool preparing = WaitFor(child.pid, [&] { return !Leftovers(dir.path()).empty(); });
    if (c.signal != 0) {
      kill(child.pid, c.signal);
      char buf[4096];
      while (read(child.out, buf, sizeof buf) > 0) {
      }
    }
    close(child.out);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    ASSERT_TRUE(preparing) << ReadRaw(dir / "err");
    if (c.signal != 0) {
      ASSERT_TRUE(WIFSIGNALED(status)) << ReadRaw(dir / "err");
      EXPECT_EQ(WTERMSIG(status), c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 2);
    }
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(ReadRaw(dir / items[i]), text) << i;
      EXPECT_FALSE(fs::exists(dir / fs::path(items[i]).replace_extension(".bak"))) << i;
    }
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(ReadRaw(dir / "err"), c.message);
  }
}

}  // namespace
