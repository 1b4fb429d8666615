// Keeps the machine awake while a firmware update runs: a system that sleeps or powers
// off in the middle of a flash can leave the dock without working firmware.
//
// Usage around a run:
//   auto awake = korvane::preventSleep("Korvane VAD Updater", "Updating the dock's firmware");
//   ... the run ...  // the system may sleep again once `awake` goes out of scope
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace korvane {

// The hold on sleep and shutdown; released when it is destroyed (or by release()).
// An empty token holds nothing: the system refused or was not there.
class SleepInhibition {
 public:
  SleepInhibition() = default;
  explicit SleepInhibition(std::function<void()> release);
  ~SleepInhibition();

  SleepInhibition(SleepInhibition&& other) noexcept;
  SleepInhibition& operator=(SleepInhibition&& other) noexcept;
  SleepInhibition(const SleepInhibition&) = delete;
  SleepInhibition& operator=(const SleepInhibition&) = delete;

  [[nodiscard]] bool active() const { return static_cast<bool>(release_); }
  void release();

 private:
  std::function<void()> release_;
};

class SleepInhibitor {
 public:
  virtual ~SleepInhibitor() = default;

  // Never fails: where the system offers no way to hold off sleep, logs one line to the
  // system log and returns an empty token, and the run goes on.
  [[nodiscard]] virtual SleepInhibition acquire(std::string_view who, std::string_view why) = 0;
};

// This platform's inhibitor (logind over the system bus on Linux).
std::unique_ptr<SleepInhibitor> makeSystemSleepInhibitor();

// makeSystemSleepInhibitor()->acquire(who, why).
[[nodiscard]] SleepInhibition preventSleep(std::string_view who, std::string_view why);

// The one system-log line written when sleep cannot be held off.
void logSleepInhibitorUnavailable(std::string_view reason);

}  // namespace korvane
