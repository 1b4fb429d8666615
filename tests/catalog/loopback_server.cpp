/*
 * Runs the Python catalog server as a child process for one test and talks to it only through
 * files in the temporary folder. start() creates root/, runs make_test_ca.sh into tls/ for HTTPS,
 * then spawns python3 with the root, port-file and log paths, and polls until the port file
 * appears or the child ends. stop() sends SIGTERM, waits up to five seconds, then sends SIGKILL
 * and blocks on waitpid, and resets pid_ so a later call does nothing. fail() stops the child
 * before throwing, because a throw from the constructor means the destructor never runs.
 * requests() parses the log the server writes.
 */
#include "catalog/loopback_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/wait_until.h"

namespace korvane::testing {
namespace {

// A compile-time definition; both helper scripts are looked up in this folder.
const std::filesystem::path kSupportDir = KORVANE_TEST_SUPPORT_DIR;
// kStartLimit bounds the wait for the port file; kStopLimit bounds the wait after SIGTERM before
// SIGKILL.
constexpr std::chrono::seconds kStartLimit{10};
constexpr std::chrono::seconds kStopLimit{5};

// Starts `arguments` (the first one looked up in PATH) with this process's environment.
pid_t spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers point into `arguments`, which outlives the call; the cast only matches
  // posix_spawnp's char* argv type.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Any spawn error comes back as -1, which start() checks.
  return ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Blocks until the child ends; false when spawning failed (pid -1), the child was killed by a
// signal, or it exited non-zero.
bool exitedCleanly(pid_t pid) {
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True once `pid` has ended and been reaped.
bool reaped(pid_t pid) {
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child still runs, so this can be polled.
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

LoopbackServer::LoopbackServer(Scheme scheme) : scheme_(scheme) { start(); }

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start() {
  // The server is given this folder, so it must exist before the spawn.
  std::filesystem::create_directories(root());
  const auto tls = folder_.path() / "tls";
  if (scheme_ == Scheme::https && !exitedCleanly(spawn({"sh", (kSupportDir / "make_test_ca.sh").string(), tls}))) {
    fail("make_test_ca.sh failed");
  }
  const auto portFile = folder_.path() / "port";
  std::vector<std::string> arguments{"python3",     (kSupportDir / "catalog_server.py").string(),
                                     "--root",      root(),
                                     "--port-file", portFile,
                                     "--log",       folder_.path() / "requests.log"};
  if (scheme_ == Scheme::https) arguments.insert(arguments.end(), {"--tls", tls / "server.pem", tls / "server.key"});
  pid_ = spawn(arguments);
  if (pid_ < 0) fail("python3 could not be started");
  bool ended = false;
  const bool listening =
      waitUntil([&] { return std::filesystem::exists(portFile) || (ended = reaped(pid_)); }, kStartLimit);
  // A reaped child's pid is no longer ours, so stop() must not signal it.
  if (ended) pid_ = -1;
  if (!listening || ended) fail("catalog_server.py did not start listening");
  // The port file holds the listening port as text.
  port_ = std::stoi(readText(portFile));
}

void LoopbackServer::stop() {
  // A pid of zero or less means nothing is running: spawn failed, the child was reaped at start,
  // or stop() already ran.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (!waitUntil([this] { return reaped(pid_); }, kStopLimit)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

void LoopbackServer::fail(const std::string& what) {
  stop();
  throw std::runtime_error("Loopback test server: " + what + ".");
}

std::string LoopbackServer::url(const std::string& path) const {
  const char* scheme = scheme_ == Scheme::https ? "https" : "http";
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::filesystem::path LoopbackServer::writeFile(const std::string& name, const std::string& content) const {
  // Writing under root/ makes the file reachable at url("/" + name).
  return folder_.write(std::filesystem::path("root") / name, content);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::vector<RecordedRequest> recorded;
  // Each log line holds method, path and range separated by whitespace, with "-" for no Range
  // header. For example, "GET /fw.bin bytes=0-99" gives range "bytes=0-99".
  std::istringstream lines(readText(folder_.path() / "requests.log"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    RecordedRequest request;
    fields >> request.method >> request.path >> request.range;
    if (request.range == "-") request.range.clear();
    recorded.push_back(request);
  }
  return recorded;
}

}  // namespace korvane::testing
