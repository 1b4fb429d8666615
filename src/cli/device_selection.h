// Which controller a command works on. One attached controller is taken as it is; with
// several, the user names one with --device (its bus/port location such as "1-2.3", its
// serial number, or its ID as `list` shows it), so that an update never goes to a dock
// nobody chose.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_codes.h"
#include "usb/usb_types.h"

namespace korvane::cli {

// The ID as people see it: "0x" and 16 hexadecimal digits.
std::string deviceIdText(std::uint64_t id);

// True when `wanted` names this device: its location, its serial number, or its ID in
// hexadecimal ("0x...") or decimal.
bool deviceMatches(const USBDevice& device, std::string_view wanted);

struct DeviceChoice {
  std::optional<USBDevice> device;  // set when one controller was chosen
  ExitCode problem = ExitCode::Success;
  std::string message;  // why none was chosen
};

// `wanted` empty: the only attached controller. Otherwise the one it names.
DeviceChoice chooseController(const std::vector<USBDevice>& attached, std::string_view wanted);

}  // namespace korvane::cli
