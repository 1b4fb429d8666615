/*
 * Starts a dbus-daemon of its own for a test. It makes a temporary folder and writes a bus config
 * there that listens on a socket in that folder. It then spawns the daemon with its standard
 * output on a pipe and takes the first line the daemon prints as the bus address. Any setup step
 * that fails leaves the address empty and failure set, and the constructor never throws. The
 * destructor sends SIGTERM to a spawned daemon and reaps it, then removes the folder with
 * everything in it.
 */
#include "power/private_bus.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

// posix_spawnp hands the test's own environment to the daemon through this.
extern char** environ;

namespace korvane::testing {
namespace {

// Anyone on this bus may own any name and call anything: it exists for one test only.
std::string busConfig(const std::string& socketPath) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" +
         socketPath +
         "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// mkdtemp replaces the six Xs in place and creates the folder; an empty result tells start to give
// up.
std::string makeTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-bus-XXXXXX").string();
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string{};
}

// The daemon prints its address once it listens; wait for that line, not for a fixed time.
std::string readAddressLine(int fd) {
  // Bounds each wait for more output, not the total: every chunk that arrives starts the ten
  // seconds again.
  constexpr int startupLimitMilliseconds = 10'000;
  std::string line;
  pollfd readable{fd, POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&readable, 1, startupLimitMilliseconds) > 0) {
    char buffer[256];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    // End of file or a read error means the daemon closed its output or exited, so the loop stops
    // with what it has.
    if (count <= 0) break;
    line.append(buffer, static_cast<std::size_t>(count));
  }
  const auto end = line.find('\n');
  // Only a complete line counts; output without a newline gives an empty address.
  return end == std::string::npos ? std::string{} : line.substr(0, end);
}

}  // namespace

PrivateBus::PrivateBus() { start(); }

void PrivateBus::start() {
  folder_ = makeTemporaryFolder();
  if (folder_.empty()) {
    failure_ = "cannot make a temporary folder";
    return;
  }
  const std::string configPath = folder_ + "/bus.conf";
  std::ofstream(configPath) << busConfig(folder_ + "/bus");

  int output[2];
  if (pipe(output) != 0) {
    failure_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child the pipe's write end becomes stdout and the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  std::string configArgument = "--config-file=" + configPath;
  std::vector<char*> argv{const_cast<char*>("dbus-daemon"), configArgument.data(), const_cast<char*>("--nofork"),
                          const_cast<char*>("--print-address"), nullptr};
  // posix_spawnp searches PATH for dbus-daemon; --nofork keeps the daemon as the spawned child, so
  // pid_ is the process to stop later.
  const int spawned = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end at once, so if the daemon exits, read returns 0 instead of
  // blocking until the time limit.
  close(output[1]);
  if (spawned != 0) {
    // Keeps the destructor from signalling whatever value a failed spawn left in pid_.
    pid_ = -1;
    failure_ = std::string("cannot start dbus-daemon: ") + std::strerror(spawned);
  } else {
    address_ = readAddressLine(output[0]);
    if (address_.empty()) failure_ = "dbus-daemon printed no address";
  }
  close(output[0]);
}

PrivateBus::~PrivateBus() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child so no zombie is left behind.
    waitpid(pid_, &status, 0);
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    // Errors are discarded so the destructor cannot throw.
    std::filesystem::remove_all(folder_, ignored);
  }
}

}  // namespace korvane::testing
