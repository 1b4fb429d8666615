#include "cli/update_outcome.h"

#include <csignal>

#include "update/failure_text.h"
#include "update/update_texts.h"

namespace korvane::cli {
namespace {

namespace texts = update_texts;

constexpr const char* kSuccessTitle = "Firmware update successful!";
constexpr const char* kPowerCycle = "Please power cycle your dock to apply the update.";

void fillDocument(const UpdateOutcome& outcome, Output& out) {
  auto& doc = out.document();
  doc["old_version"] = outcome.oldVersion;
  doc["updated"] = outcome.updated;
  doc["rebooted"] = true;
  if (!outcome.updated && !outcome.failure.task.empty()) {
    auto& failure = doc["failure"] = nlohmann::json::object();
    failure["task"] = outcome.failure.task;
    failure["step"] = outcome.failure.step ? nlohmann::json(*outcome.failure.step) : nlohmann::json(nullptr);
    failure["result_code"] =
        outcome.failure.resultCode ? nlohmann::json(*outcome.failure.resultCode) : nlohmann::json(nullptr);
  }
  doc["came_back"] = outcome.waited ? nlohmann::json(outcome.cameBack) : nlohmann::json(nullptr);
  doc["new_version"] = outcome.newVersion ? nlohmann::json(*outcome.newVersion) : nlohmann::json(nullptr);
}

// What the controller did after its reboot, for people.
std::string afterReboot(const UpdateOutcome& outcome) {
  if (!outcome.waited) return std::string("The controller was rebooted. ") + kPowerCycle;
  if (!outcome.cameBack) {
    return "The controller did not come back within " + std::to_string(kComeBackTimeout.count()) + " s. " + kPowerCycle;
  }
  if (!outcome.newVersion) return std::string("The controller came back but its version could not be read. ") + kPowerCycle;
  return "Old version: " + outcome.oldVersion + "\nNew version: " + *outcome.newVersion;
}

ExitCode exitCodeFor(const UpdateOutcome& outcome) {
  if (outcome.failure.code != FailureCode::interrupted) return ExitCode::Failed;
  return outcome.stopSignal == SIGTERM ? ExitCode::Terminated : ExitCode::Interrupted;
}

}  // namespace

ExitCode reportUpdateOutcome(const UpdateOutcome& outcome, Output& out) {
  fillDocument(outcome, out);
  if (!outcome.updated) {
    const std::string running = outcome.newVersion ? "\nThe dock is running version " + *outcome.newVersion + "." : "";
    const std::string reason = failureReasonText(outcome.failure);
    const auto code = outcome.failure.code == FailureCode::none ? FailureCode::failed : outcome.failure.code;
    return out.fail(exitCodeFor(outcome), code,
                    std::string(texts::kUpdateFailedTitle) + "\n" + texts::kUpdateFailedMessage +
                        (reason.empty() ? "" : "\n" + reason) + running);
  }
  out.line(kSuccessTitle);
  out.line(afterReboot(outcome));
  return ExitCode::Success;
}

}  // namespace korvane::cli
