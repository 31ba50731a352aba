#pragma once
// Runs kormo-cli as a child process with the given arguments, standard input and extra environment,
// and collects its exit status, standard output and standard error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.h"

// `environ` is declared by <unistd.h> (g++ builds with _GNU_SOURCE).

namespace kormo::testing {

struct CliResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The argument vector of `strings` as exec takes it, ended by a null pointer. The strings must
// outlive it.
inline std::vector<char*> ArgvOf(std::vector<std::string>& strings) {
  std::vector<char*> argv;
  argv.reserve(strings.size() + 1);
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

// kormo-cli's arguments: the program, then `args`.
inline std::vector<std::string> CliArguments(const std::vector<std::string>& args) {
  std::vector<std::string> all{KORMO_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

namespace cli_detail {

// The child's exit status and what it wrote to the files "out" and "err" in `dir`.
inline CliResult Collect(pid_t pid, const TempDir& dir) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  CliResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadRaw(dir / "out");
  r.err = ReadRaw(dir / "err");
  return r;
}

}  // namespace cli_detail

// `env` entries are "NAME=value"; they are added to (or replace) the test's own environment,
// in which LC_ALL is C.UTF-8 unless `env` sets it: messages and reasons as the tests expect them.
// `cwd`, when not empty, is the child's working folder.
inline CliResult RunCli(const std::vector<std::string>& args, const std::string& stdin_data = "",
                        const std::vector<std::string>& env = {},
                        const std::filesystem::path& cwd = {}) {
  namespace fs = std::filesystem;
  const TempDir dir;
  WriteRaw(dir / "in", stdin_data);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, (dir / "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&fa, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> argv_s = CliArguments(args);
  std::vector<char*> argv = ArgvOf(argv_s);
  std::vector<std::string> env_s;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& x : env) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) env_s.push_back(entry);
  }
  env_s.insert(env_s.end(), env.begin(), env.end());
  bool locale_given = false;
  for (const auto& x : env) locale_given = locale_given || x.rfind("LC_ALL=", 0) == 0;
  if (!locale_given) {
    std::erase_if(env_s, [](const std::string& e) { return e.rfind("LC_ALL=", 0) == 0; });
    env_s.push_back("LC_ALL=C.UTF-8");
  }
  std::vector<char*> envp = ArgvOf(env_s);
  const fs::path old_cwd = fs::current_path();
  if (!cwd.empty()) fs::current_path(cwd);
  // A session of its own: no controlling terminal, so that nothing asks on the terminal of the
  // person who runs the tests.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (!cwd.empty()) fs::current_path(old_cwd);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error(std::string("cannot start ") + argv[0]);
  return cli_detail::Collect(pid, dir);
}

// As RunCli, with standard input on a new terminal (the child's controlling terminal) where
// `typed` is typed at once: the terminal holds it until the program reads. "\x04" ends the input.
inline CliResult RunCliOnTerminal(const std::vector<std::string>& args, const std::string& typed,
                                  const std::filesystem::path& cwd = {}) {
  const TempDir dir;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const std::string slave_name = ptsname(master);
  std::vector<std::string> argv_s = CliArguments(args);
  std::vector<char*> argv = ArgvOf(argv_s);
  const std::string out_path = (dir / "out").string();
  const std::string err_path = (dir / "err").string();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (slave < 0 || out < 0 || err < 0 || (!cwd.empty() && chdir(cwd.c_str()) != 0)) _exit(99);
    dup2(slave, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(master);
    execv(argv[0], argv.data());
    _exit(98);
  }
  if (!typed.empty() && write(master, typed.data(), typed.size()) < 0) {
    throw std::runtime_error("cannot type on the terminal");
  }
  CliResult r = cli_detail::Collect(pid, dir);
  close(master);
  return r;
}

// Makes the locale `name` in `dir` (for LOCPATH) from the locale source `input` and the character
// map `charmap`, as localedef takes them; false where localedef cannot, and the test is skipped.
inline bool MakeLocale(const TempDir& dir, const std::string& input, const std::string& charmap,
                       const std::string& name) {
  const std::string make = "localedef -i " + input + " -f " + charmap + " '" +
                           (dir.path() / name).string() + "' >/dev/null 2>&1";
  return std::system(make.c_str()) >= 0 && std::filesystem::exists(dir.path() / name / "LC_CTYPE");
}

// A run of kormo-cli and what it must give: its exit status and a piece of what it writes to
// stdout and to stderr ("" takes anything).
struct CliCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::string out_has;
  std::string err_has;
};

// Runs the case (stdin empty) and checks it.
inline void ExpectCliCase(const CliCase& c) {
  SCOPED_TRACE(c.name);
  const CliResult r = RunCli(c.args);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
}

}  // namespace kormo::testing
