#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "log/plain_text.h"
#include "update/dock_lock.h"

namespace korvane {
namespace {

// What is at the node's path when it is not what the kernel (a character device) or the
// virtual dock (a regular file of this user's, with no other name) presents; empty when it is.
std::string wrongNodeKind(const struct stat& info, const DeviceNode& node) {
  if (S_ISCHR(info.st_mode)) return {};
  if (S_ISREG(info.st_mode) && node.emulated) {
    if (info.st_nlink != 1) return "is a file with other names (hard links)";
    if (info.st_uid != ::geteuid()) return "is a file of another user";
    return {};
  }
  if (S_ISDIR(info.st_mode)) return "is a directory";
  if (S_ISFIFO(info.st_mode)) return "is a named pipe";
  if (S_ISSOCK(info.st_mode)) return "is a socket";
  if (S_ISBLK(info.st_mode)) return "is a block device";
  return "is a regular file";
}

// What is wrong when the node cannot be opened: a link, a directory, or the system's reason.
std::string openFailure(const DeviceNode& node, int error) {
  if (error == ELOOP) return "is a symbolic link";
  struct stat info {};
  if (error == EISDIR && ::lstat(node.path.c_str(), &info) == 0) return wrongNodeKind(info, node);
  return std::string("cannot be opened (") + std::strerror(error) + ")";
}

std::string refusalText(const DeviceNode& node, const std::string& what) {
  return "The dock's device node " + oneLineText(node.path) + " " + what +
         ", not the dock: nothing was sent to the dock. Unplug and re-plug the dock, then try again.";
}

// The first word of a process's command line, without its folder, or empty when this
// account may not read it (hidepid) or the process has gone.
std::string programOf(long pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string first;
  if (!file || !std::getline(file, first, '\0')) return {};
  const auto slash = first.rfind('/');
  return slash == std::string::npos ? first : first.substr(slash + 1);
}

}  // namespace

DockHolder lockHolderOf(unsigned long long device, unsigned long long inode) {
  char wanted[64] = {};
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(device), minor(device), inode);
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 4711 00:05:1234 0 EOF"
    std::istringstream fields(line);
    std::string number, type, kind, mode, file;
    long pid = 0;
    // A waiter's line ("1: -> FLOCK ...") names a process that does not hold the lock.
    if (!(fields >> number >> type >> kind >> mode >> pid >> file) || type != "FLOCK" || file != wanted) continue;
    if (pid <= 0) return {};  // held from a PID namespace we cannot see into
    return {programOf(pid), pid};
  }
  return {};
}

DockLockAttempt DockLock::tryAcquire(const DeviceNode& node) {
  DockLockAttempt attempt;
  if (node.path.empty()) {
    attempt.lock.emplace(DockLock(-1));
    return attempt;
  }
  // Opened for writing, as the transfers need it: an account that may only read the node may
  // not hold the dock either. Never blocks (a planted FIFO), never follows a link, never
  // becomes our terminal.
  const int fd = ::open(node.path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    attempt.refusal = refusalText(node, openFailure(node, errno));
    return attempt;
  }
  struct stat info {};
  std::string wrong = ::fstat(fd, &info) != 0 ? std::string("cannot be examined") : wrongNodeKind(info, node);
  if (!wrong.empty()) {
    ::close(fd);
    attempt.refusal = refusalText(node, wrong);
    return attempt;
  }
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    attempt.lock.emplace(DockLock(fd));
    return attempt;
  }
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) {
    attempt.holder = lockHolderOf(info.st_dev, info.st_ino);
  } else {
    attempt.refusal = refusalText(node, std::string("cannot be locked (") + std::strerror(error) + ")");
  }
  return attempt;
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
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor of this open releases the flock
}

}  // namespace korvane
