// The texts the update run shows and logs.
#pragma once

namespace korvane::update_texts {

// Box texts shown when Next is pressed with an empty path field, or when no candidate path loads.
inline constexpr const char* kNoBinSelectedTitle = "No BIN file selected.";
inline constexpr const char* kNoBinSelectedContent = "Please choose a BIN file before clicking Next.";
inline constexpr const char* kLoadFailedTitle = "Failed to load BIN file.";
inline constexpr const char* kLoadFailedContent =
    "Cannot load the selected BIN file. Please choose a different file and try again.";

// Titles and messages of the final warning alerts that finalDialog picks by failure code.
inline constexpr const char* kNoDockTitle = "No dock detected.";
inline constexpr const char* kNoDockMessage = "No dock is connected.\nCheck your connection and try again.";
inline constexpr const char* kVersionFailedTitle = "Failed to read device version.";
// Followed by the version and "."; shown with an empty title after a successful version query.
inline constexpr const char* kCurrentVersionPrefix = "Current version: ";
inline constexpr const char* kCannotOpenDockTitle = "The dock cannot be opened.";
inline constexpr const char* kDockBusyTitle = "The dock is busy.";
inline constexpr const char* kUpdateFailedTitle = "Firmware update failed";
inline constexpr const char* kUpdateFailedMessage = "Failed to flash VAD firmware. Please try again.";

// Log lines; kLogNextClick is logged when a run starts, kLogNoDock when no controller is found.
inline constexpr const char* kLogNextClick = "Next Click";
inline constexpr const char* kLogCheckingDevice = "Checking if device exists.";
inline constexpr const char* kLogNoDock = "No dock detected";
inline constexpr const char* kLogVersionFailed = "Failed to read device version.";
inline constexpr const char* kLogDeviceFound = "Device found. Out customer version: ";

}  // namespace korvane::update_texts
