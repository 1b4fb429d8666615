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
    default: return ExitCode::Failed;
  }
}

nlohmann::json failureJson(const Failure& failure) {
  const auto orNull = [](const auto& value) { return value ? nlohmann::json(*value) : nlohmann::json(nullptr); };
  return {{"code", std::string(failureCodeName(failure.code))},
          {"step", failure.step.empty() ? nlohmann::json(nullptr) : nlohmann::json(failure.step)},
          {"task", orNull(failure.task)},
          {"result", orNull(failure.result)},
          {"block", orNull(failure.block)},
          {"message", failure.message}};
}

}  // namespace korvane::cli
