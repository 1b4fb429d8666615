// One program per dock, across processes and users: a run holds an exclusive flock on the
// controller's device node (usbfs's /dev/bus/usb/BBB/DDD), as serial-port libraries do for an
// exclusive open. Only accounts that may open the dock can take it, which are the accounts
// that could send it transfers anyway; the kernel drops it when its holder ends, however it
// ends, and with the device; nothing is made in a shared folder. The holder is named from the
// kernel (/proc/locks, /proc/PID/cmdline), never from text that someone else could write.
// docs/architecture.md says why this and not an interface claim or a lock file.
#pragma once

#include <optional>
#include <string>

#include "usb/usb_types.h"

namespace korvane {

// Who holds a dock, as the kernel tells it. `pid` 0: the process is not visible to us
// (another PID namespace); `program` empty: its command line cannot be read (hidepid).
struct DockHolder {
  std::string program;
  long pid = 0;
};

struct DockLockAttempt;

class DockLock {
 public:
  // Takes the dock whose node is `node` for this process, without blocking and without
  // following a link. Refused when the node is held (`holder`) or when what is at its path is
  // not what the kernel or the virtual dock presents (`refusal` names the path and what is
  // wrong). A device whose stack names no node is taken without an exclusion.
  static DockLockAttempt tryAcquire(const DeviceNode& node);

  DockLock(DockLock&& other) noexcept;
  DockLock& operator=(DockLock&& other) noexcept;
  DockLock(const DockLock&) = delete;
  DockLock& operator=(const DockLock&) = delete;
  ~DockLock();

 private:
  explicit DockLock(int fd) : fd_(fd) {}
  int fd_ = -1;  // -1: nothing held
};

struct DockLockAttempt {
  std::optional<DockLock> lock;      // set when the dock is ours
  std::optional<DockHolder> holder;  // set when another open description holds it
  std::string refusal;               // set when the node cannot stand for the dock

  bool taken() const { return lock.has_value(); }
  // What to tell the user when the dock was not taken.
  std::string message() const;
};

// Who holds the flock on the file with this device and inode number, from /proc/locks.
DockHolder lockHolderOf(unsigned long long device, unsigned long long inode);

// "Another program is updating this dock: NAME (process PID). ..."
std::string dockBusyText(const DockHolder& holder);

}  // namespace korvane
