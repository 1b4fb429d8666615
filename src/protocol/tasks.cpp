#include "protocol/tasks.h"

#include <cstdio>

#include "log/console.h"
#include "log/protocol_log.h"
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

// One task exchange: the command with its data, the wait, the reply of `replyBytes` bytes.
// No reply when any step lost it: a poll that gave up means the command did not finish, so
// the DATA register still holds what the host wrote and must not be read as the output.
std::optional<Bytes> exchange(std::string_view command, const std::optional<Bytes>& data, unsigned retries,
                              double delay, unsigned replyBytes) {
  if (write_4cc_checked(command, data, kTaskInterface) != ReplyLoss::none) return std::nullopt;
  if (wait_for_command_checked(retries, delay, kTaskInterface) != ReplyLoss::none) return std::nullopt;
  return read_data_checked(replyBytes, kTaskInterface).bytes;
}

}  // namespace

std::string hexEncodedString(const Bytes& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02hhx", byte);
    text += digits;
  }
  return text;
}

std::optional<TaskResult> sfwi() {
  const auto reply = exchange("SFWi", std::nullopt, kShortTaskRetries, kShortTaskDelay, 6);
  if (!reply) return std::nullopt;
  sfwepLogBoth("sfwi: result=" + hexEncodedString(*reply));
  return decodeSfwiReply(*reply);
}

TaskResult sfwd(const Bytes& data) {
  const auto reply = exchange("SFWd", data, kShortTaskRetries, kShortTaskDelay, 1);
  if (!reply) return {};
  return decodeSfwdReply(*reply);
}

std::optional<TaskResult> sfws(const Bytes& data) {
  const auto reply = exchange("SFWs", data, kSignatureTaskRetries, kSignatureTaskDelay, 10);
  if (!reply) return std::nullopt;
  sfwepLogBoth("SFWs: read_back: " + bracketedDecimal(*reply));
  return decodeSfwsReply(*reply);
}

void slave_reboot(std::uint8_t slaveNum) {
  const Bytes data{slaveNum, 0x00};
  consoleLine("target_reboot: " + bracketedDecimal(data));
  // A controller that is gone or silent ends the reboot at its first transfer.
  if (write_4cc_checked("DSRT", data, kTaskInterface) != ReplyLoss::none) return;
  wait_for_command_checked(kShortTaskRetries, kShortTaskDelay, kTaskInterface);
}

}  // namespace korvane
