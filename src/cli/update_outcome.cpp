#include "cli/update_outcome.h"

#include "cli/controller_report.h"
#include "update/update_texts.h"

namespace korvane::cli {
namespace {

namespace texts = update_texts;

constexpr const char* kSuccessTitle = "Firmware update successful!";
constexpr const char* kPowerCycle = "Please power cycle your dock to apply the update.";

void fillDocument(const UpdateOutcome& outcome, Output& out) {
  auto& doc = out.document();
  doc["old_version"] = versionJson(outcome.oldVersion);
  doc["updated"] = outcome.updated;
  doc["rebooted"] = true;
  doc["came_back"] = outcome.waited ? nlohmann::json(outcome.cameBack) : nlohmann::json(nullptr);
  doc["new_version"] = outcome.newVersion ? nlohmann::json(versionJson(*outcome.newVersion)) : nlohmann::json(nullptr);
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

// Why it failed, for people; empty when nothing more is known.
std::string reasonText(const Failure& f) {
  const std::string task = f.task ? "the " + *f.task + " task" : "a task";
  switch (f.code) {
    case FailureCode::controllerRefused:
      return "\nThe controller refused " + task + (f.result ? " (result " + jsonHex(*f.result, 1) + ")." : ".");
    case FailureCode::noReply: return "\nThe controller did not answer " + task + ".";
    case FailureCode::unplugged: return "\nThe dock was unplugged during the update.";
    case FailureCode::stoppedAnswering: return "\nThe dock stopped answering during " + task + ".";
    default: return {};
  }
}

}  // namespace

std::string outcomeText(const UpdateOutcome& outcome) {
  if (outcome.updated) return "success";
  const auto& f = outcome.failure;
  std::string text(failureCodeName(f.code));
  if (f.task) text += " at " + *f.task;
  if (f.result) text += ", result " + jsonHex(*f.result, 1);
  return text;
}

ExitCode reportUpdateOutcome(const UpdateOutcome& outcome, Output& out) {
  fillDocument(outcome, out);
  if (!outcome.updated) {
    const std::string running = outcome.newVersion ? "\nThe dock is running version " + *outcome.newVersion + "." : "";
    auto failure = outcome.failure;
    failure.message = std::string(texts::kUpdateFailedTitle) + "\n" + texts::kUpdateFailedMessage + reasonText(failure) + running;
    return out.fail(std::move(failure));
  }
  out.line(kSuccessTitle);
  out.line(afterReboot(outcome));
  return ExitCode::Success;
}

}  // namespace korvane::cli
