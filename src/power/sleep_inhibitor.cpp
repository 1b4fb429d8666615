/*
 * SleepInhibition is a move-only token holding a release callback. The callback runs at most once:
 * on release(), on destruction, or when a moved-in token replaces it. preventSleep builds this
 * platform's inhibitor and asks it for a token.
 */
#include "power/sleep_inhibitor.h"

#include <string>
#include <utility>

#include "log/console.h"

namespace korvane {

SleepInhibition::SleepInhibition(std::function<void()> release) : release_(std::move(release)) {}

SleepInhibition::~SleepInhibition() { release(); }

// The moved-from token is left empty, so its destructor releases nothing.
SleepInhibition::SleepInhibition(SleepInhibition&& other) noexcept : release_(std::exchange(other.release_, nullptr)) {}

SleepInhibition& SleepInhibition::operator=(SleepInhibition&& other) noexcept {
  if (this != &other) {
    release();
    release_ = std::exchange(other.release_, nullptr);
  }
  return *this;
}

void SleepInhibition::release() {
  // release_ is cleared before the call, so a callback that reaches release again finds nothing to
  // run.
  if (auto release = std::exchange(release_, nullptr)) {
    release();
  }
}

SleepInhibition preventSleep(std::string_view who, std::string_view why) {
  return makeSystemSleepInhibitor()->acquire(who, why);
}

void logSleepInhibitorUnavailable(std::string_view reason) {
  systemLog("Sleep inhibitor unavailable: " + std::string(reason) + "; the system may sleep during the update");
}

}  // namespace korvane
