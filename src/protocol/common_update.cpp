#include <string>

#include "log/protocol_log.h"
#include "protocol/return_codes.h"
#include "protocol/run_control.h"
#include "protocol/tasks.h"
#include "protocol/text_format.h"
#include "protocol/timing.h"
#include "protocol/update_sequence.h"

namespace korvane {
namespace {

constexpr double kRetryDelay = 0.1;

std::optional<unsigned> resultOf(const TaskResult& result) {
  const auto found = result.find("result");
  if (found == result.end()) return std::nullopt;
  return found->second;
}

bool isSfwdSuccess(const TaskResult& result) {
  const auto raw = resultOf(result);
  return raw && fromRawValue<SFWdReturnCode>(*raw) == SFWdReturnCode::SUCCESS;
}

// Opens the update; false (logged) unless SFWi answers with success.
bool openUpdate(const ProgressCallback& progress) {
  sfwepLogBoth("Sending SFWi for unsecure_update flow");
  beginRunTask();
  const auto result = sfwi();
  if (!result) {
    sfwepLogBoth("SFWi failed. Returned None");
    failRun(FailureCode::noReply, "SFWi");
    return false;
  }
  if (progress) progress("Sending SFWi data", 1.0);
  const unsigned raw = resultOf(*result).value_or(0);
  sfwepLogBoth("SFWi returned: " + hexWithPrefix(raw));
  const auto code = fromRawValue<SFWiReturnCode>(raw);
  if (code == SFWiReturnCode::SUCCESS) return true;
  failRun(FailureCode::controllerRefused, "SFWi", std::nullopt, raw);
  if (code) {
    sfwepLogBoth("SFWi Failed with task_result: " + hexWithPrefix(raw));
  } else {
    sfwepLogBoth("SFWi Failed with task_result: FAIL_UNKNOWN_ERROR");
  }
  return false;
}

std::string sfwdFailureText(const TaskResult& result) {
  const auto raw = resultOf(result);
  if (!raw) return "no result";
  if (const auto code = fromRawValue<SFWdReturnCode>(*raw)) return std::string(caseName(*code));
  return hexWithPrefix(*raw);
}

// One SFWd with its single retry; false (logged) when the retry fails too. A run that is
// stopping makes no retry.
bool sendBlock(const Bytes& bytes, std::size_t block) {
  beginRunTask();
  const auto first = sfwd(bytes);
  if (isSfwdSuccess(first)) return true;
  if (runStopRequested()) {
    failRun(FailureCode::interrupted, "SFWd", block);
    return false;
  }
  if (!resultOf(first)) sfwepLogBoth("No sfwd return");
  sleepSeconds(kRetryDelay);
  sfwepLogBoth("retry sfwd again");
  const auto second = sfwd(bytes);
  if (isSfwdSuccess(second)) return true;
  sfwepLogBoth("SFWd Failed with task_result: " + sfwdFailureText(second));
  const auto raw = resultOf(second);
  failRun(raw ? FailureCode::controllerRefused : FailureCode::noReply, "SFWd", block, raw);
  return false;
}

double blockProgress(std::size_t block, std::size_t divisor) {
  // An image shorter than one block has divisor 0: report 0 rather than divide by it.
  if (divisor == 0) return 0.0;
  return static_cast<double>((block * 100) / divisor);
}

}  // namespace

std::vector<Bytes> sfwdPayloads(const Bytes& update_data) {
  auto payloads = grouper(update_data, 0xFF, static_cast<int>(kBlockLength));
  Bytes previous(kBlockLength, 0xFF);
  for (auto& block : payloads) {
    if (block == previous) {
      block.resize(kRepeatLength);  // a repeat leaves the previous block as it was
    } else {
      previous = block;
    }
  }
  return payloads;
}

bool common_update(const Bytes& update_data, const ProgressCallback& progress) {
  if (runStopRequested()) {
    failRun(FailureCode::interrupted, "SFWi");
    return false;
  }
  if (!openUpdate(progress)) return false;
  const auto payloads = sfwdPayloads(update_data);
  const std::size_t divisor = update_data.size() / kBlockLength;
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    if (runStopRequested()) {
      failRun(FailureCode::interrupted, "SFWd", i);
      return false;
    }
    if (progress) progress("Writing SFWd chunk:" + std::to_string(i), blockProgress(i, divisor));
    sfwepLogBoth("Writing SFWd chunk " + std::to_string(i));
    if (payloads[i].size() == kRepeatLength) sfwepLogBoth("Not sending this chunk, same as last");
    if (!sendBlock(payloads[i], i)) return false;
  }
  return true;
}

}  // namespace korvane
