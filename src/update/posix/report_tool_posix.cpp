#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "update/system_profile.h"

extern char** environ;

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Everything the child writes until it closes its end, or nothing when the deadline comes
// first.
std::optional<std::string> readToEnd(int fd, Clock::time_point deadline) {
  std::string output;
  std::array<char, 65536> chunk{};
  for (;;) {
    pollfd readable{fd, POLLIN, 0};
    const int ready = ::poll(&readable, 1, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t count = ::read(fd, chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return output;
    output.append(chunk.data(), static_cast<std::size_t>(count));
  }
}

// Waits for the child until the deadline, then kills it and every process it started (its
// own process group), so that nothing of it lingers holding our output; it is always reaped.
bool reap(pid_t child, Clock::time_point deadline) {
  int status = 0;
  while (Clock::now() < deadline) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return true;
    ::usleep(10000);
  }
  ::kill(-child, SIGKILL);
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

// Starts the tool with its standard output on `writeEnd`; nothing when it cannot start.
std::optional<pid_t> spawnTool(const std::string& tool, int readEnd, int writeEnd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd, STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, readEnd);
  std::string arg0 = tool;
  std::string arg1 = "SPThunderboltDataType";
  std::string arg2 = "-json";
  std::array<char*, 4> argv{arg0.data(), arg1.data(), arg2.data(), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);  // a group of its own (see reap)
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t child = 0;
  const int failed = ::posix_spawn(&child, tool.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::nullopt;
  return child;
}

std::optional<nlohmann::json> parseReport(const std::string& output) {
  auto report = nlohmann::json::parse(output, nullptr, false);
  if (report.is_discarded() || !report.is_object()) return std::nullopt;
  return report;
}

}  // namespace

std::optional<nlohmann::json> runReportTool(const std::filesystem::path& tool, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::array<int, 2> pipeEnds{};
  if (::pipe2(pipeEnds.data(), O_CLOEXEC) != 0) return std::nullopt;
  const auto child = spawnTool(tool.string(), pipeEnds[0], pipeEnds[1]);
  ::close(pipeEnds[1]);
  if (!child) {
    ::close(pipeEnds[0]);
    return std::nullopt;
  }
  const auto output = readToEnd(pipeEnds[0], deadline);
  ::close(pipeEnds[0]);
  const bool finished = reap(*child, output ? deadline : Clock::now());
  if (!output || !finished) return std::nullopt;
  return parseReport(*output);
}

}  // namespace korvane
