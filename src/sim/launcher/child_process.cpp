#include "sim/launcher/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace korvane::sim {
namespace {

constexpr int kSignalBase = 128;

// Ctrl-C reaches the child (same process group); the launcher outlives it to report.
class IgnoredInterrupts {
 public:
  IgnoredInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt_);
    sigaction(SIGQUIT, &ignore, &savedQuit_);
  }
  ~IgnoredInterrupts() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGQUIT, &savedQuit_, nullptr);
  }
  IgnoredInterrupts(const IgnoredInterrupts&) = delete;
  IgnoredInterrupts& operator=(const IgnoredInterrupts&) = delete;

 private:
  struct sigaction savedInt_ {};
  struct sigaction savedQuit_ {};
};

// Without a session bus, a program's D-Bus library starts one itself (autolaunch: it forks
// dbus-launch), and that helper can stick inside umockdev's preload, hanging the program at
// its start (Qt's accessibility bridge asks for the bus as the window opens). The child then
// gets a session bus address that fails at once instead: it goes on without a session bus,
// as it would where none can be started.
void noSessionBusAutolaunch() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvane-vad-sim/no-session-bus", 1);
}

}  // namespace

ChildOutcome runChild(const std::vector<std::string>& command) {
  noSessionBusAutolaunch();
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  const int error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) return {false, 0, std::strerror(error)};

  const IgnoredInterrupts ignored;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return {true, 1, std::strerror(errno)};
  }
  if (WIFSIGNALED(status)) return {true, kSignalBase + WTERMSIG(status), {}};
  return {true, WEXITSTATUS(status), {}};
}

}  // namespace korvane::sim
