// The controller's secure-update tasks (SFWi, SFWd, SFWs) and its reboot command (DSRT),
// each one 4CC command on interface 3, with their reply decoding and result codes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "usb/bytes.h"

namespace korvane {

using TaskResult = std::map<std::string, unsigned>;

std::optional<TaskResult> sfwi();
TaskResult sfwd(const Bytes& data);  // empty map when the reply cannot be read
std::optional<TaskResult> sfws(const Bytes& data);
void slave_reboot(std::uint8_t slaveNum);

std::string hexEncodedString(const Bytes& bytes);

}  // namespace korvane
