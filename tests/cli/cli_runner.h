/*
 * Gives the command-line tests one call that starts the program at KORMO_CLI_PATH, waits for its
 * end and returns what it did. The child's output goes to files in a fresh folder under /tmp
 * rather than through pipes, so a child that writes much cannot block on a full one. The two
 * runners differ in standard input, a file in one and a pseudo-terminal in the other. Both read
 * the files only after the child has ended and then delete the folder.
 */
#pragma once
// Runs kormo-cli as a child process with the given arguments, standard input and extra environment,
// and collects its exit status, standard output and standard error.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// POSIX leaves this declaration to the program that uses it.
extern char** environ;

namespace kormo::testing {

struct CliResult {
  // A child ended by a signal gets 128 plus the signal number, as in a shell, so a crash cannot be
  // mistaken for one of the program's own small codes.
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `env` entries are "NAME=value"; they are added to (or replace) the test's own environment.
// `cwd`, when not empty, is the child's working folder.
inline CliResult RunCli(const std::vector<std::string>& args, const std::string& stdin_data = "",
                        const std::vector<std::string>& env = {},
                        const std::filesystem::path& cwd = {}) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the X characters in place, so this has to be a writable array.
  char tmpl[] = "/tmp/kormo-cli-run-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  const fs::path dir = tmpl;
  { std::ofstream(dir / "in", std::ios::binary) << stdin_data; }
  // These openings happen in the child, which gets them as its descriptors 0, 1 and 2.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, (dir / "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&fa, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::string exe = KORMO_CLI_PATH;
  // argv holds pointers into these strings, so the vector must be complete before the pointers are
  // taken and stay unchanged until the start. The same goes for env_s and envp below.
  std::vector<std::string> argv_s{exe};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& x : env) replaced = replaced || x.substr(0, x.find('=')) == name;
    // An inherited entry whose name is given in `env` is dropped: with "KORMO_KEY=k" an older
    // KORMO_KEY does not get through. If both were kept, a lookup would usually find the older one
    // first.
    if (!replaced) env_s.push_back(entry);
  }
  env_s.insert(env_s.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The child inherits the working folder, so this process moves there for the start and back
  // again before anything can throw on a failed start. The move affects the whole process, and a
  // relative program path would be resolved in `cwd`.
  const fs::path old_cwd = fs::current_path();
  if (!cwd.empty()) fs::current_path(cwd);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  if (!cwd.empty()) fs::current_path(old_cwd);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + exe);
  int status = 0;
  waitpid(pid, &status, 0);
  CliResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadWholeFile(dir / "out");
  r.err = ReadWholeFile(dir / "err");
  fs::remove_all(dir);
  return r;
}

// As RunCli, with standard input on a new terminal (the child's controlling terminal) where
// `typed` is typed at once: the terminal holds it until the program reads. "\x04" ends the input.
inline CliResult RunCliOnTerminal(const std::vector<std::string>& args, const std::string& typed,
                                  const std::filesystem::path& cwd = {}) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/kormo-cli-run-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  const fs::path dir = tmpl;
  // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const std::string slave_name = ptsname(master);
  std::string exe = KORMO_CLI_PATH;
  std::vector<std::string> argv_s{exe};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out_path = (dir / "out").string();
  const std::string err_path = (dir / "err").string();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only the leader of a session without a terminal can acquire one, so this must come before
    // the slave is opened.
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 99 marks a failed setup and 98 a failed start. _exit leaves out the exit handlers and stream
    // buffers copied from the test.
    if (slave < 0 || out < 0 || err < 0 || (!cwd.empty() && chdir(cwd.c_str()) != 0)) _exit(99);
    dup2(slave, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(master);
    execv(exe.c_str(), argv.data());
    _exit(98);
  }
  if (!typed.empty() && write(master, typed.data(), typed.size()) < 0) {
    throw std::runtime_error("cannot type on the terminal");
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Closed only after the child has ended, since closing the master earlier would hang up the
  // child's terminal.
  close(master);
  CliResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadWholeFile(dir / "out");
  r.err = ReadWholeFile(dir / "err");
  fs::remove_all(dir);
  return r;
}

}  // namespace kormo::testing
