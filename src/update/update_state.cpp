#include "update/update_state.h"

#include <array>
#include <charconv>

namespace korvane {

std::string UpdateState::strVersion() const {
  std::lock_guard lock(versionMutex_);
  return strVersion_;
}

void UpdateState::setStrVersion(std::string version) {
  std::lock_guard lock(versionMutex_);
  strVersion_ = std::move(version);
}

std::string progressStatusText(const std::string& version, double progress) {
  if (progress >= 99.0) return "Finalizing update...";
  // to_chars, not printf: the window's locale must not turn the point into a comma.
  std::array<char, 64> number{};
  const auto written =
      std::to_chars(number.data(), number.data() + number.size(), progress, std::chars_format::fixed, 1);
  return "Updating firmware from version: " + version + " (" + std::string(number.data(), written.ptr) + "%)";
}

}  // namespace korvane
