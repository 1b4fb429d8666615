// The dock's exclusion on Windows is the WinUSB driver's own: it lets one handle open the
// controller at a time, so a second program's open fails before it can send anything. There
// is no node to hold beside it, and Windows does not tell which process has a device open, so
// a lock here holds nothing and names no holder.
#include "update/dock_lock.h"

#include <utility>

namespace korvane {

DockHolder lockHolderOf(unsigned long long, unsigned long long) { return {}; }

DockLockAttempt DockLock::tryAcquire(const DeviceNode&) {
  DockLockAttempt attempt;
  attempt.lock = DockLock(-1);
  return attempt;
}

DockLock::DockLock(DockLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DockLock& DockLock::operator=(DockLock&& other) noexcept {
  fd_ = std::exchange(other.fd_, -1);
  return *this;
}

DockLock::~DockLock() = default;

}  // namespace korvane
