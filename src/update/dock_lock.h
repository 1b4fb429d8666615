// One program per dock, across processes and users. A run holds an exclusive flock on a
// file named after the dock's bus location in a world-writable directory (/run/lock), with
// the holder's program name and process ID written inside. The kernel drops the lock when
// the holder ends, however it ends, so a crash or kill -9 leaves nothing stale behind.
// docs/architecture.md says why this and not an interface claim.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Who holds a dock: as written by the holder.
struct DockHolder {
  std::string program;
  long pid = 0;
};

class DockLock {
 public:
  // Takes the dock at `location` for this process. On refusal returns nothing and fills
  // `holder`. When no lock file can be made at all (no writable lock directory), the run
  // goes ahead without one: the lock never stops a run for its own failures.
  static std::optional<DockLock> tryAcquire(const std::string& location, DockHolder& holder,
                                            const std::filesystem::path& directory = defaultDirectory());
  // /run/lock when this user may write there, else the system's temporary directory.
  static std::filesystem::path defaultDirectory();
  // The file that stands for the dock at `location` (one per bus location; an emulated
  // bus of umockdev has its own names).
  static std::filesystem::path lockFile(const std::filesystem::path& directory, const std::string& location);

  DockLock(DockLock&& other) noexcept;
  DockLock& operator=(DockLock&& other) noexcept;
  DockLock(const DockLock&) = delete;
  DockLock& operator=(const DockLock&) = delete;
  ~DockLock();

 private:
  explicit DockLock(int fd) : fd_(fd) {}
  int fd_ = -1;  // -1: nothing held
};

// "Another program is updating this dock: NAME (process PID). ..."
std::string dockBusyText(const DockHolder& holder);

}  // namespace korvane
