// For tests that run real programs: a program started without a shell, its exit
// code and what it wrote to standard output and error; and a file's bytes. A guarded run also
// ends a program that hangs, and may give it more environment and less memory.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

struct ProgramRun {
  int code = -1;  // the exit code, or 128 + the signal that ended the program
  std::string out, err;
  bool hung = false;  // a guarded run that did not end in time, and was killed
};

inline std::string read_whole_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs args[0] with the arguments; the two outputs pass through the files .stdout and .stderr
// in scratch_dir, which stay there.
inline ProgramRun run_program(const std::vector<std::string>& args,
                              const std::filesystem::path& scratch_dir) {
  const std::filesystem::path out = scratch_dir / ".stdout", err = scratch_dir / ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  ProgramRun result;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = read_whole_file(out);
  result.err = read_whole_file(err);
  return result;
}

// How a guarded run is set up.
struct RunGuard {
  int hang_guard_s = 60;           // killed (and `hung`) when still running after this long
  std::vector<std::string> env;    // "NAME=value" added to the environment
  size_t address_space_bytes = 0;  // RLIMIT_AS for the program; 0 leaves it as it is
};

// Runs args[0] as run_program does, within `guard`.
inline ProgramRun run_program_guarded(const std::vector<std::string>& args,
                                      const std::filesystem::path& scratch_dir, const RunGuard& guard) {
  const std::filesystem::path out = scratch_dir / ".stdout", err = scratch_dir / ".stderr";
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  for (const std::string& e : guard.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  ProgramRun result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(127);
    if (guard.address_space_bytes) {
      const rlimit limit{guard.address_space_bytes, guard.address_space_bytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return result;
  int status = 0;
  const timespec pause{0, 10 * 1000 * 1000};
  for (long waited_ms = 0; waitpid(pid, &status, WNOHANG) == 0; waited_ms += 10) {
    if (waited_ms >= 1000L * guard.hang_guard_s) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.hung = true;
      break;
    }
    nanosleep(&pause, nullptr);
  }
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_whole_file(out);
  result.err = read_whole_file(err);
  return result;
}
