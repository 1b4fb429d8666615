/*
 * Runs an unsecured firmware update over one link: SFWi opens it, then the image is cut into
 * SfwdBlocks and each block goes out as an SFWd with one retry. The run's stop request is checked
 * before SFWi and before each block. A stop, a missing reply or a refusal ends the update at once
 * with false, after the failure is recorded on the link's run, if it has one. Progress is reported
 * after SFWi answers and before each block. Log lines go through the link so they carry its label.
 */
#include <string>

#include "protocol/link_log.h"
#include "protocol/return_codes.h"
#include "protocol/run_control.h"
#include "protocol/tasks.h"
#include "protocol/text_format.h"
#include "protocol/timing.h"
#include "protocol/update_sequence.h"

namespace korvane {
namespace {

// The pause before an SFWd's single retry, in the seconds that sleepSeconds takes.
constexpr double kRetryDelay = 0.1;

// The task's "result" entry, or no value when the reply carried none.
std::optional<unsigned> resultOf(const TaskResult& result) {
  const auto found = result.find("result");
  if (found == result.end()) return std::nullopt;
  return found->second;
}

// Only a present raw value that maps to SUCCESS counts; no reply and unlisted raw values both
// count as failure.
bool isSfwdSuccess(std::optional<unsigned> raw) {
  return raw && fromRawValue<SFWdReturnCode>(*raw) == SFWdReturnCode::SUCCESS;
}

// Opens the update; false (logged) unless SFWi answers with success.
bool openUpdate(const ControllerLink& link, const ProgressCallback& progress, std::size_t blocks) {
  // The run may be null; the free helpers beginTask, failRun and endedByStop then do nothing or
  // report false.
  RunControl* run = link.runControl();
  sfwepLogBoth(link, "Sending SFWi for unsecure_update flow");
  // beginTask clears the previously noted loss, so failRun below reads only losses noted during
  // this SFWi.
  beginTask(run, taskTimeBoundSeconds("SFWi"));
  const auto result = sfwi(link);
  if (!result) {
    // noReply is only the fallback: RunControl::fail turns it into interrupted, unplugged or
    // stoppedAnswering when a stop or a loss noted during the task explains the silence.
    failRun(run, FailureCode::noReply, "SFWi");
    if (!endedByStop(run)) sfwepLogBoth(link, "SFWi failed. Returned None");
    return false;
  }
  if (progress) progress({"Sending SFWi data", 1.0, UpdateStage::opening, 0, blocks});
  const unsigned raw = resultOf(*result).value_or(0);
  sfwepLogBoth(link, "SFWi returned: " + hexWithPrefix(raw));
  const auto code = fromRawValue<SFWiReturnCode>(raw);
  if (code == SFWiReturnCode::SUCCESS) return true;
  // The raw code is kept on the record only if fail leaves the code as controllerRefused.
  failRun(run, FailureCode::controllerRefused, "SFWi", std::nullopt, raw);
  if (endedByStop(run)) return false;  // a stopped run logs no failure of the controller's
  // A listed raw value is logged in hex, for example raw 5; an unlisted one, for example raw 3, is
  // logged as the FAIL_UNKNOWN_ERROR text.
  if (code) {
    sfwepLogBoth(link, "SFWi Failed with task_result: " + hexWithPrefix(raw));
  } else {
    sfwepLogBoth(link, "SFWi Failed with task_result: FAIL_UNKNOWN_ERROR");
  }
  return false;
}

// For example, no reply gives "no result", raw 7 gives FAIL_TOO_MUCH_DATA, and an unlisted value
// gives its hex form.
std::string sfwdFailureText(std::optional<unsigned> raw) {
  if (!raw) return "no result";
  if (const auto code = fromRawValue<SFWdReturnCode>(*raw)) return std::string(caseName(*code));
  return hexWithPrefix(*raw);
}

// One SFWd with its single retry; false (logged) when the retry fails too. A run that is
// stopping makes no retry and logs no failure of the controller's.
bool sendBlock(const ControllerLink& link, std::span<const std::uint8_t> bytes, std::size_t block) {
  RunControl* run = link.runControl();
  // One beginTask covers both attempts, so a loss noted in either can decide the failure code.
  beginTask(run, taskTimeBoundSeconds("SFWd"));
  const auto first = sfwdResult(link, bytes);
  if (isSfwdSuccess(first)) return true;
  // A run asked to stop makes no retry and records interrupted with the block number, whatever
  // made the first attempt fail.
  if (stopRequested(run)) {
    failRun(run, FailureCode::interrupted, "SFWd", block);
    return false;
  }
  if (!first) sfwepLogBoth(link, "No sfwd return");
  sleepSeconds(kRetryDelay);
  sfwepLogBoth(link, "retry sfwd again");
  const auto second = sfwdResult(link, bytes);
  if (isSfwdSuccess(second)) return true;
  // A reply with a result records controllerRefused with that code; no reply records noReply.
  // Either one may still be overridden by a stop or a noted loss.
  failRun(run, second ? FailureCode::controllerRefused : FailureCode::noReply, "SFWd", block, second);
  if (!endedByStop(run)) sfwepLogBoth(link, "SFWd Failed with task_result: " + sfwdFailureText(second));
  return false;
}

double blockProgress(std::size_t block, std::size_t divisor) {
  // An image shorter than one block has divisor 0: report 0 rather than divide by it.
  if (divisor == 0) return 0.0;
  // For example, block 3 with divisor 8 gives 300 / 8 = 37.
  const std::size_t percent = (block * 100) / divisor;  // whole percentages, rounded down
  return static_cast<double>(percent);
}

}  // namespace

bool common_update(const ControllerLink& link, std::span<const std::uint8_t> update_data,
                   const ProgressCallback& progress) {
  // Checked before anything is sent, so the failure names no task.
  if (stopRequested(link.runControl())) {
    failRun(link.runControl(), FailureCode::interrupted);  // nothing went out
    return false;
  }
  SfwdBlocks blocks(update_data);
  if (!openUpdate(link, progress, blocks.count())) return false;
  // Counts only full blocks: an image 2.5 block lengths long gives divisor 2, so block 2 already
  // reports 100.
  const std::size_t divisor = update_data.size() / kBlockLength;
  // i counts blocks from 0 and names the block in the progress report, the log and any failure.
  for (std::size_t i = 0; !blocks.done(); ++i) {
    if (stopRequested(link.runControl())) {
      failRun(link.runControl(), FailureCode::interrupted, "SFWd", i);
      return false;
    }
    const auto payload = blocks.next();
    const std::string number = std::to_string(i);
    if (progress) {
      progress({"Writing SFWd chunk:" + number, blockProgress(i, divisor), UpdateStage::streaming, i, blocks.count()});
    }
    sfwepLogBoth(link, "Writing SFWd chunk " + number);
    // The repeat is only logged; the payload still goes to sendBlock.
    if (payload.size() == kRepeatLength) sfwepLogBoth(link, "Not sending this chunk, same as last");
    if (!sendBlock(link, payload, i)) return false;
  }
  return true;
}

// The default link has no run control, so nothing stops this update and no failure is recorded.
bool common_update(const Bytes& update_data, const ProgressCallback& progress) {
  return common_update(ControllerLink{}, update_data, progress);
}

}  // namespace korvane
