// The controller's secure-update tasks (SFWi, SFWd, SFWs) and its reboot command (DSRT),
// each one 4CC command on interface 3, with their reply decoding and result codes. Each
// takes the ControllerLink to use; the forms without one use the default link.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/controller_link.h"
#include "usb/bytes.h"

namespace korvane {

using TaskResult = std::map<std::string, unsigned>;

std::optional<TaskResult> sfwi(const ControllerLink& link);
TaskResult sfwd(const ControllerLink& link, std::span<const std::uint8_t> data);  // empty when unreadable
std::optional<TaskResult> sfws(const ControllerLink& link, std::span<const std::uint8_t> data);
void slave_reboot(const ControllerLink& link, std::uint8_t slaveNum);
// The same, telling whether the reboot command went out (its DATA and command writes: a
// controller that is gone or silent ends it at its first transfer).
bool slave_reboot_sent(const ControllerLink& link, std::uint8_t slaveNum);

std::optional<TaskResult> sfwi();
TaskResult sfwd(const Bytes& data);  // empty map when the reply cannot be read
std::optional<TaskResult> sfws(const Bytes& data);
void slave_reboot(std::uint8_t slaveNum);

// SFWd's raw "result" (the low four bits of its status byte), or nothing when the reply
// cannot be read: the same exchange as sfwd, without building a map for every block.
std::optional<unsigned> sfwdResult(const ControllerLink& link, std::span<const std::uint8_t> data);

std::string hexEncodedString(const Bytes& bytes);

// The longest a task ("SFWi", "SFWd", "SFWs", "DSRT") can take in whole seconds: its polls
// and one transfer's time-out (a controller that goes silent ends the task at its first).
int taskTimeBoundSeconds(std::string_view task);

}  // namespace korvane
