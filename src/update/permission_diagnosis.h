// Why a controller that is attached cannot be opened, and what to do about it. The text
// replaces "No dock detected." in the window, goes to the application log, and is the
// command line's permission message (once, on standard error).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// What decides whether this account may open the controller's device node.
struct AccessFacts {
  std::optional<std::filesystem::path> udevRule;  // where the package's rule is installed
  bool atLocalSeat = false;                       // logged in at the machine's own seat (the rule's uaccess tag)
  bool inPlugdev = false;                         // member of the plugdev group (the rule's group)
  std::string user;
};

// The facts for the calling process.
AccessFacts currentAccessFacts();

// What this platform's account needs to open the controller, as lines that follow the
// diagnosis's first: the udev rule, the seat and plugdev (posix/); the WinUSB driver (windows/).
std::string accessAdvice(const AccessFacts& facts);

// Says that a controller is attached at `locations` (empty: unknown port), why it cannot be
// opened, and what to do.
std::string permissionDiagnosis(const std::vector<std::string>& locations, const AccessFacts& facts);

// The window's probe: the diagnosis when a controller is attached but could not be opened;
// nothing otherwise (then no controller is attached at all).
using AccessProbe = std::function<std::optional<std::string>()>;

}  // namespace korvane
