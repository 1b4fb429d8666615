#include "update/dock_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <utility>

namespace korvane {
namespace {

constexpr mode_t kEveryoneMayLock = 0666;

// Opens the lock file, creating it readable and writable by every user. An existing file
// of another user is opened without O_CREAT, which sticky directories with protected
// regular files would refuse.
int openLockFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kEveryoneMayLock);
    if (fd >= 0) ::fchmod(fd, kEveryoneMayLock);  // whatever the umask
    if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  }
  // A file another user made without write access for us can still be locked.
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  return fd;
}

std::string programName() { return program_invocation_short_name; }

void writeHolder(int fd) {
  const std::string text = programName() + " " + std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0) return;
  const auto written = ::pwrite(fd, text.data(), text.size(), 0);
  static_cast<void>(written);
}

DockHolder readHolder(const std::filesystem::path& path) {
  DockHolder holder{"another program", 0};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return holder;
  char buffer[256] = {};
  const auto length = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (length <= 0) return holder;
  std::istringstream in(std::string(buffer, static_cast<std::size_t>(length)));
  DockHolder read;
  if (in >> read.program >> read.pid && read.pid > 0) return read;
  return holder;
}

}  // namespace

std::filesystem::path DockLock::defaultDirectory() {
  if (::access("/run/lock", W_OK | X_OK) == 0) return "/run/lock";
  std::error_code ignored;
  return std::filesystem::temp_directory_path(ignored);
}

std::filesystem::path DockLock::lockFile(const std::filesystem::path& directory, const std::string& location) {
  std::string name = "korvane-vad-dock-";
  for (const char c : location) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
  // Each umockdev testbed is a bus of its own, whose locations repeat those of other buses.
  if (const char* testbed = std::getenv("UMOCKDEV_DIR"); testbed != nullptr && *testbed != '\0') {
    name += "-" + std::to_string(std::hash<std::string>{}(testbed)&0xFFFFFFFFU);
  }
  return directory / (name + ".lock");
}

std::optional<DockLock> DockLock::tryAcquire(const std::string& location, DockHolder& holder,
                                             const std::filesystem::path& directory) {
  const auto path = lockFile(directory, location);
  const int fd = openLockFile(path);
  if (fd < 0) return DockLock(-1);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    if (!busy) return DockLock(-1);
    holder = readHolder(path);
    return std::nullopt;
  }
  writeHolder(fd);
  return DockLock(fd);
}

DockLock::DockLock(DockLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DockLock& DockLock::operator=(DockLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DockLock::~DockLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the flock
}

std::string dockBusyText(const DockHolder& holder) {
  std::string who = holder.program;
  if (holder.pid > 0) who += " (process " + std::to_string(holder.pid) + ")";
  return "Another program is updating this dock: " + who +
         ". Nothing was sent to the dock. Try again when it has finished.";
}

}  // namespace korvane
