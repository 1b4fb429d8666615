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
  write_4cc("SFWi", std::nullopt, kTaskInterface);
  wait_for_command(kShortTaskRetries, kShortTaskDelay, kTaskInterface);
  const auto reply = read_data(6, kTaskInterface);
  if (!reply) return std::nullopt;
  sfwepLogBoth("sfwi: result=" + hexEncodedString(*reply));
  return decodeSfwiReply(*reply);
}

TaskResult sfwd(const Bytes& data) {
  write_4cc("SFWd", data, kTaskInterface);
  wait_for_command(kShortTaskRetries, kShortTaskDelay, kTaskInterface);
  const auto reply = read_data(1, kTaskInterface);
  if (!reply) return {};
  return decodeSfwdReply(*reply);
}

std::optional<TaskResult> sfws(const Bytes& data) {
  write_4cc("SFWs", data, kTaskInterface);
  wait_for_command(kSignatureTaskRetries, kSignatureTaskDelay, kTaskInterface);
  const auto reply = read_data(10, kTaskInterface);
  if (!reply) return std::nullopt;
  sfwepLogBoth("SFWs: read_back: " + bracketedDecimal(*reply));
  return decodeSfwsReply(*reply);
}

void slave_reboot(std::uint8_t slaveNum) {
  const Bytes data{slaveNum, 0x00};
  consoleLine("target_reboot: " + bracketedDecimal(data));
  write_4cc("DSRT", data, kTaskInterface);
  wait_for_command(kShortTaskRetries, kShortTaskDelay, kTaskInterface);
}

}  // namespace korvane
