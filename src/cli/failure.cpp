/*
 * Builds Failure values and translates them for the output. failureAt fills the code, the step and
 * the message. exitCodeFor maps a failure code to the process's exit status. failureJson gives the
 * error object of the JSON documents, with null for every part a failure does not have.
 */
#include "cli/failure.h"

namespace korvane::cli {

Failure failureAt(FailureCode code, std::string step, std::string message) {
  Failure failure;
  failure.code = code;
  failure.step = std::move(step);
  failure.message = std::move(message);
  return failure;
}

ExitCode exitCodeFor(FailureCode code) {
  switch (code) {
    case FailureCode::none: return ExitCode::Success;
    case FailureCode::usage: return ExitCode::Usage;
    case FailureCode::noDock: return ExitCode::NoDock;
    case FailureCode::fileRefused: return ExitCode::FileRefused;
    case FailureCode::interrupted: return ExitCode::Interrupted;
    // A missing catalog is a usage error (exit 2), unlike a catalog that fails to load or check.
    case FailureCode::noCatalog: return ExitCode::Usage;
    // Every catalog and download problem exits 5, meaning nothing was sent to a dock.
    case FailureCode::catalogUnreachable:
    case FailureCode::catalogInvalid:
    case FailureCode::catalogSignature:
    case FailureCode::noFirmware:
    case FailureCode::downloadFailed:
    case FailureCode::checksumMismatch:
    case FailureCode::keyMismatch: return ExitCode::Catalog;
    // Every other code, such as permissionDenied, exits 1.
    default: return ExitCode::Failed;
  }
}

nlohmann::json failureJson(const Failure& failure) {
  const auto orNull = [](const auto& value) { return value ? nlohmann::json(*value) : nlohmann::json(nullptr); };
  // The step, task, result and block are always present, as null when unset.
  nlohmann::json error = {{"code", std::string(failureCodeName(failure.code))},
                          {"step", failure.step.empty() ? nlohmann::json(nullptr) : nlohmann::json(failure.step)},
                          {"task", orNull(failure.task)},
                          {"result", orNull(failure.result)},
                          {"block", orNull(failure.block)},
                          {"message", failure.message}};
  // expected and actual appear only when set; otherwise they are left out, not null.
  if (failure.expected) error["expected"] = *failure.expected;
  if (failure.actual) error["actual"] = *failure.actual;
  return error;
}

}  // namespace korvane::cli
