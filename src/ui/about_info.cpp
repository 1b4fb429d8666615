/*
 * Assembles the About box's English texts from plain strings; for version "1.0.0", build "5" and
 * date D the version line is "1.0.0 (5) • D", and with both parts empty it is just D.
 */
#include "ui/about_info.h"

namespace korvane::ui {

std::string aboutVersionLine(const BundleInfo& bundle, const std::string& date) {
  std::string joined = bundle.shortVersion;
  if (!bundle.buildNumber.empty()) joined += " (" + bundle.buildNumber + ")";
  if (joined.empty()) return date;
  return joined + " \u2022 " + date;
}

std::string aboutCredits(const std::string& date) {
  return "Korvane Dock VAD Firmware Updater\n\nThis utility updates the VAD firmware of Korvane docks.\n\n"
         "Written by the Korvane firmware tools team.\n"
         "Version date: " +
         date + "\n\nCopyright \u00a9 2025 Korvane. All rights reserved.";
}

}  // namespace korvane::ui
