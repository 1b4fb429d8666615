// The texts of the About box: the version line and the credits, built from the application's
// version, its build number and the day the box is opened.
#pragma once

#include <string>

namespace korvane::ui {

inline constexpr const char* kApplicationName = "Korvane VAD Firmware Updater";

// What the build says about itself; either part may be empty.
struct BundleInfo {
  std::string shortVersion;  // the application's version, e.g. "1.0.0"
  std::string buildNumber;   // e.g. "5"
};

// shortVersion, then "(" + buildNumber + ")" when the build number is not empty, joined by one
// space; then " • " + date, or the date alone when that join is empty.
std::string aboutVersionLine(const BundleInfo& bundle, const std::string& date);

std::string aboutCredits(const std::string& date);

}  // namespace korvane::ui
