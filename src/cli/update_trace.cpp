/*
 * Follows an update run through its logged protocol lines. Task lines move the current step and
 * task, and failure lines record the first refusal or missing reply along with the step it
 * happened at. failure() returns that record, or a generic failed one at the current step and
 * task. A mutex guards the state, so observe and the readers can be called from different threads.
 * loggedResultValue turns a logged result, hex or a case name, back into its raw number.
 */
#include "cli/update_trace.h"

#include <charconv>

#include "protocol/return_codes.h"

namespace korvane::cli {
namespace {

// Raw values 0 through 15 are tried when a result is logged by name.
constexpr unsigned kHighestResult = 15;

// substr clamps at the end, so a line shorter than the prefix just compares unequal.
bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// Callers check the prefix first; substr would throw if the line were shorter than it.
std::string_view after(std::string_view line, std::string_view prefix) { return line.substr(prefix.size()); }

}  // namespace

std::optional<unsigned> loggedResultValue(std::string_view text) {
  if (startsWith(text, "0x")) {
    unsigned value = 0;
    const auto digits = after(text, "0x");
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // Empty digits, trailing characters or overflow give no value: "0x7" gives 7, while "0x" and
    // "0x7z" give none.
    if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
  }
  // The first raw value whose SFWd case name equals the text is returned.
  for (unsigned raw = 0; raw <= kHighestResult; ++raw) {
    const auto code = fromRawValue<SFWdReturnCode>(raw);
    if (code && caseName(*code) == text) return raw;
  }
  return std::nullopt;
}

void UpdateTrace::at(const char* step, const char* task) {
  step_ = step;
  task_ = task;
}

void UpdateTrace::refused(std::string task, std::optional<unsigned> result) {
  // Only the first failure line counts; later ones cannot overwrite it.
  if (failure_) return;
  // The step is the one current when the failure line came.
  failure_ = Failure{FailureCode::controllerRefused, step_, std::move(task), result, {}};
}

void UpdateTrace::noReply(std::string task) {
  if (failure_) return;
  failure_ = Failure{FailureCode::noReply, step_, std::move(task), std::nullopt, {}};
}

void UpdateTrace::observe(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (startsWith(line, "Sending SFWi")) {
    at(steps::kWrite, "SFWi");
  } else if (startsWith(line, "Writing SFWd chunk ")) {
    at(steps::kWrite, "SFWd");
  } else if (startsWith(line, "Initiating SFWs") || startsWith(line, "Sending SFWs chunk_number")) {
    at(steps::kSign, "SFWs");
  } else if (startsWith(line, "target_reboot: ")) {
    at(steps::kReboot, "DSRT");
  } else if (line == "SFWi failed. Returned None" || line == "SFWd Failed with task_result: no result") {
    // Without an earlier task line the task is empty, and failure() then drops it.
    noReply(task_.value_or(""));
  } else if (line == "sfws_return during sending signature is None") {
    noReply("SFWs");
  } else if (startsWith(line, "SFWi Failed with task_result: ")) {
    // SFWi's failures are logged as numbers; FAIL_UNKNOWN_ERROR there stands for a value
    // that is no SFWi case, which the line does not give.
    const auto text = after(line, "SFWi Failed with task_result: ");
    // Only a hex SFWi result yields a value; a named one gives none.
    refused("SFWi", startsWith(text, "0x") ? loggedResultValue(text) : std::nullopt);
  } else if (startsWith(line, "SFWd Failed with task_result: ")) {
    refused("SFWd", loggedResultValue(after(line, "SFWd Failed with task_result: ")));
  } else if (startsWith(line, "SFWs signature sending failed: ")) {
    refused("SFWs", loggedResultValue(after(line, "SFWs signature sending failed: ")));
  }
}

std::string UpdateTrace::step() const {
  std::lock_guard lock(mutex_);
  return step_;
}

std::optional<std::string> UpdateTrace::task() const {
  std::lock_guard lock(mutex_);
  return task_;
}

Failure UpdateTrace::failure(std::string message) const {
  std::lock_guard lock(mutex_);
  // Without a failure line the result is failed at the current step and last task.
  Failure found = failure_.value_or(Failure{FailureCode::failed, step_, task_, std::nullopt, {}});
  // An empty task, as recorded by noReply, becomes no task.
  if (found.task && found.task->empty()) found.task = std::nullopt;
  found.message = std::move(message);
  return found;
}

}  // namespace korvane::cli
