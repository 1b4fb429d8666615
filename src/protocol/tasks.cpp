#include "protocol/tasks.h"

#include <array>
#include <cmath>

#include "protocol/channel.h"
#include "protocol/link_log.h"
#include "protocol/task_reply.h"
#include "protocol/text_format.h"

namespace korvane {
namespace {

constexpr unsigned kTaskInterface = 3;
constexpr unsigned kShortTaskRetries = 15;
constexpr double kShortTaskDelay = 0.1;
constexpr unsigned kSignatureTaskRetries = 300;
constexpr double kSignatureTaskDelay = 1.0;

// A transfer that gets no answer fails after this long (the USB backend's bound).
constexpr int kTransferBoundSeconds = 5;

constexpr std::size_t kSfwiOutput = 6;
constexpr std::size_t kSfwdOutput = 1;
constexpr std::size_t kSfwsOutput = 10;

// The reply buffer of a task with N output bytes: the leading byte and the output.
template <std::size_t N>
using TaskReply = std::array<std::uint8_t, N + 1>;

// One task exchange: the command with its data, the wait, the reply into `reply`. False
// when any step lost it: a poll that gave up means the command did not finish, so the DATA
// register still holds what the host wrote and must not be read as the output.
bool exchange(const ControllerLink& link, std::string_view command, std::optional<std::span<const std::uint8_t>> data,
              unsigned retries, double delay, std::span<std::uint8_t> reply) {
  if (write_4cc_checked(link, command, data, kTaskInterface) != ReplyLoss::none) return false;
  if (wait_for_command_checked(link, retries, delay, kTaskInterface) != ReplyLoss::none) return false;
  return read_data_checked(link, reply, kTaskInterface) == ReplyLoss::none;
}

}  // namespace

std::string hexEncodedString(const Bytes& bytes) { return hexDigits(bytes); }

int taskTimeBoundSeconds(std::string_view task) {
  const bool signature = task == "SFWs";
  const double polls = signature ? kSignatureTaskRetries * kSignatureTaskDelay : kShortTaskRetries * kShortTaskDelay;
  return static_cast<int>(std::ceil(polls)) + kTransferBoundSeconds;
}

std::optional<TaskResult> sfwi(const ControllerLink& link) {
  TaskReply<kSfwiOutput> reply{};
  if (!exchange(link, "SFWi", std::nullopt, kShortTaskRetries, kShortTaskDelay, reply)) return std::nullopt;
  sfwepLogBoth(link, "sfwi: result=" + hexDigits(reply));
  return decodeSfwi(reply);
}

std::optional<unsigned> sfwdResult(const ControllerLink& link, std::span<const std::uint8_t> data) {
  TaskReply<kSfwdOutput> reply{};
  if (!exchange(link, "SFWd", data, kShortTaskRetries, kShortTaskDelay, reply)) return std::nullopt;
  return sfwdStatusResult(reply);
}

TaskResult sfwd(const ControllerLink& link, std::span<const std::uint8_t> data) {
  TaskReply<kSfwdOutput> reply{};
  if (!exchange(link, "SFWd", data, kShortTaskRetries, kShortTaskDelay, reply)) return {};
  return decodeSfwd(reply);
}

std::optional<TaskResult> sfws(const ControllerLink& link, std::span<const std::uint8_t> data) {
  TaskReply<kSfwsOutput> reply{};
  if (!exchange(link, "SFWs", data, kSignatureTaskRetries, kSignatureTaskDelay, reply)) return std::nullopt;
  sfwepLogBoth(link, "SFWs: read_back: " + bracketedDecimal(reply));
  return decodeSfws(reply);
}

bool slave_reboot_sent(const ControllerLink& link, std::uint8_t slaveNum) {
  const std::array<std::uint8_t, 2> data{slaveNum, 0x00};
  consoleLine(link, "target_reboot: " + bracketedDecimal(data));
  // A controller that is gone or silent ends the reboot at its first transfer.
  if (write_4cc_checked(link, "DSRT", data, kTaskInterface) != ReplyLoss::none) return false;
  static_cast<void>(wait_for_command_checked(link, kShortTaskRetries, kShortTaskDelay, kTaskInterface));
  return true;
}

void slave_reboot(const ControllerLink& link, std::uint8_t slaveNum) {
  static_cast<void>(slave_reboot_sent(link, slaveNum));
}

std::optional<TaskResult> sfwi() { return sfwi(ControllerLink{}); }
TaskResult sfwd(const Bytes& data) { return sfwd(ControllerLink{}, data); }
std::optional<TaskResult> sfws(const Bytes& data) { return sfws(ControllerLink{}, data); }
void slave_reboot(std::uint8_t slaveNum) { slave_reboot(ControllerLink{}, slaveNum); }

}  // namespace korvane
