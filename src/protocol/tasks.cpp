#include "protocol/tasks.h"

#include <array>

#include "protocol/link_log.h"
#include "protocol/channel.h"
#include "protocol/task_reply.h"
#include "protocol/text_format.h"

namespace korvane {
namespace {

constexpr unsigned kTaskInterface = 3;
constexpr unsigned kShortTaskRetries = 15;
constexpr double kShortTaskDelay = 0.1;
constexpr unsigned kSignatureTaskRetries = 300;
constexpr double kSignatureTaskDelay = 1.0;

constexpr std::size_t kSfwiOutput = 6;
constexpr std::size_t kSfwdOutput = 1;
constexpr std::size_t kSfwsOutput = 10;

// The reply buffer of a task with N output bytes: the leading byte and the output.
template <std::size_t N>
using TaskReply = std::array<std::uint8_t, N + 1>;

}  // namespace

std::string hexEncodedString(const Bytes& bytes) { return hexDigits(bytes); }

std::optional<TaskResult> sfwi(const ControllerLink& link) {
  write_4cc(link, "SFWi", std::nullopt, kTaskInterface);
  wait_for_command(link, kShortTaskRetries, kShortTaskDelay, kTaskInterface);
  TaskReply<kSfwiOutput> reply{};
  if (!read_data(link, reply, kTaskInterface)) return std::nullopt;
  sfwepLogBoth(link, "sfwi: result=" + hexDigits(reply));
  return decodeSfwi(reply);
}

std::optional<unsigned> sfwdResult(const ControllerLink& link, std::span<const std::uint8_t> data) {
  write_4cc(link, "SFWd", data, kTaskInterface);
  wait_for_command(link, kShortTaskRetries, kShortTaskDelay, kTaskInterface);
  TaskReply<kSfwdOutput> reply{};
  if (!read_data(link, reply, kTaskInterface)) return std::nullopt;
  return sfwdStatusResult(reply);
}

TaskResult sfwd(const ControllerLink& link, std::span<const std::uint8_t> data) {
  write_4cc(link, "SFWd", data, kTaskInterface);
  wait_for_command(link, kShortTaskRetries, kShortTaskDelay, kTaskInterface);
  TaskReply<kSfwdOutput> reply{};
  if (!read_data(link, reply, kTaskInterface)) return {};
  return decodeSfwd(reply);
}

std::optional<TaskResult> sfws(const ControllerLink& link, std::span<const std::uint8_t> data) {
  write_4cc(link, "SFWs", data, kTaskInterface);
  wait_for_command(link, kSignatureTaskRetries, kSignatureTaskDelay, kTaskInterface);
  TaskReply<kSfwsOutput> reply{};
  if (!read_data(link, reply, kTaskInterface)) return std::nullopt;
  sfwepLogBoth(link, "SFWs: read_back: " + bracketedDecimal(reply));
  return decodeSfws(reply);
}

void slave_reboot(const ControllerLink& link, std::uint8_t slaveNum) {
  const std::array<std::uint8_t, 2> data{slaveNum, 0x00};
  consoleLine(link, "target_reboot: " + bracketedDecimal(data));
  write_4cc(link, "DSRT", data, kTaskInterface);
  wait_for_command(link, kShortTaskRetries, kShortTaskDelay, kTaskInterface);
}

std::optional<TaskResult> sfwi() { return sfwi(ControllerLink{}); }
TaskResult sfwd(const Bytes& data) { return sfwd(ControllerLink{}, data); }
std::optional<TaskResult> sfws(const Bytes& data) { return sfws(ControllerLink{}, data); }
void slave_reboot(std::uint8_t slaveNum) { slave_reboot(ControllerLink{}, slaveNum); }

}  // namespace korvane
