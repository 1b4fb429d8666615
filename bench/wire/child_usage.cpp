/*
 * Runs one command as a child and measures it: posix_spawnp starts it, wait4 reaps it and returns
 * its rusage, and a steady clock started just before the spawn gives the wall time. A spawn or
 * wait failure returns the untouched defaults, with exit status -1. formatUsage and parseUsage
 * write and read the same five fields in the same order.
 */
#include "wire/child_usage.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>

extern char** environ;

namespace korvane::bench {
namespace {

constexpr int kSignalBase = 128;

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

int exitStatusOf(int status) {
  // A signal becomes 128 plus its number, so SIGKILL (9) reports 137.
  if (WIFSIGNALED(status)) return kSignalBase + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

ChildUsage runMeasured(const std::vector<std::string>& command, const std::string& errorFile) {
  std::vector<char*> argv;
  // The strings outlive the spawn; posix_spawnp only takes non-const pointers.
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!errorFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }

  ChildUsage usage;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return usage;
  int status = 0;
  rusage used{};
  // Retried when a signal interrupts the wait.
  while (wait4(child, &status, 0, &used) < 0) {
    if (errno != EINTR) return usage;
  }
  usage.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  usage.cpuSeconds = seconds(used.ru_utime) + seconds(used.ru_stime);
  usage.contextSwitches = used.ru_nvcsw + used.ru_nivcsw;
  usage.peakRssKiB = used.ru_maxrss;
  usage.exitStatus = exitStatusOf(status);
  return usage;
}

std::string formatUsage(const ChildUsage& usage) {
  char line[160];
  std::snprintf(line, sizeof line, "%.6f %.6f %ld %ld %d", usage.wallSeconds, usage.cpuSeconds, usage.contextSwitches,
                usage.peakRssKiB, usage.exitStatus);
  return line;
}

bool parseUsage(const std::string& line, ChildUsage& usage) {
  std::istringstream in(line);
  in >> usage.wallSeconds >> usage.cpuSeconds >> usage.contextSwitches >> usage.peakRssKiB >> usage.exitStatus;
  // False if any field failed to read; the fields before it keep the values already read.
  return static_cast<bool>(in);
}

}  // namespace korvane::bench
