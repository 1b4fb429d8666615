/*
 * Resolves which attached controller a command means. deviceMatches tests one name against a
 * device's location, its serial number and then its numeric ID. chooseController applies that to
 * the attached list, or, with no name, accepts only a lone controller. Each refusal carries an
 * exit code and a message for the caller to report.
 */
#include "cli/device_selection.h"

#include <charconv>
#include <cstdio>

#include "log/plain_text.h"

namespace korvane::cli {
namespace {

// The whole text must be a number: "0x1f" gives 31, while "12abc", a bare "0x" and a value past 64
// bits give nothing.
std::optional<std::uint64_t> parseId(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::string deviceIdText(std::uint64_t id) {
  // Nineteen bytes fit "0x", sixteen digits and the terminator: 255 gives "0x00000000000000ff".
  char text[19] = {};
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(id));
  return text;
}

bool deviceMatches(const USBDevice& device, std::string_view wanted) {
  // Location, then serial, then ID; an empty location or serial never matches.
  if (!device.location.empty() && device.location == wanted) return true;
  if (!device.serial.empty() && device.serial == wanted) return true;
  const auto id = parseId(wanted);
  return id && *id == device.id;
}

DeviceChoice chooseController(const std::vector<USBDevice>& attached, std::string_view wanted) {
  if (attached.empty()) return {std::nullopt, ExitCode::NoDock, "No dock detected."};
  if (wanted.empty()) {
    // With no name, only a single controller is taken; with several, the user must choose (Usage).
    if (attached.size() == 1) return {attached.front(), ExitCode::Success, {}};
    return {std::nullopt, ExitCode::Usage,
            std::to_string(attached.size()) +
                " controllers are attached. Choose one with --device and its location, serial number or ID "
                "from the list."};
  }
  // The first matching device in the given order wins.
  for (const auto& device : attached) {
    if (deviceMatches(device, wanted)) return {device, ExitCode::Success, {}};
  }
  return {std::nullopt, ExitCode::NoDock,
          "No dock detected at --device " + oneLineText(wanted) +
              ". Run 'korvane-vad list' to see the attached controllers."};
}

}  // namespace korvane::cli
