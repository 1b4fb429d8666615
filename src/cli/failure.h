// Why a command did not succeed, as the JSON documents carry it: a stable machine word
// (`code`), the step of the run and the controller task where it happened, the controller's
// own result code when it gave one, and the message for people.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/exit_codes.h"
#include "protocol/failure_code.h"

namespace korvane::cli {

// The steps of a command, as `step` names them in errors and --json-lines events.
namespace steps {
inline constexpr const char* kArguments = "arguments";
inline constexpr const char* kCheckFile = "check-file";
inline constexpr const char* kFindController = "find-controller";
inline constexpr const char* kReadVersion = "read-version";
inline constexpr const char* kConfirm = "confirm";
inline constexpr const char* kWrite = "write";
inline constexpr const char* kSign = "sign";
inline constexpr const char* kReboot = "reboot";
inline constexpr const char* kWaitForReturn = "wait-for-return";
inline constexpr const char* kReadNewVersion = "read-new-version";
inline constexpr const char* kCatalog = "catalog";
inline constexpr const char* kDownload = "download";
}  // namespace steps

struct Failure {
  FailureCode code = FailureCode::failed;
  std::string step;
  std::optional<std::string> task;   // "SFWi", "SFWd", "SFWs" or "DSRT"
  std::optional<unsigned> result;    // the controller's result code (0-15)
  std::optional<std::size_t> block;  // the SFWd block, or the SFWs piece (0-5 signature, 6-11 key)
  std::string message;
  std::optional<std::string> expected;  // a file that failed a check: the catalog's value
  std::optional<std::string> actual;    // and the file's
};

// A failure known by its code and step alone (no task, no controller result).
Failure failureAt(FailureCode code, std::string step, std::string message);

// 2 for usage, 3 for no dock, 4 for a refused file, 130 for an interruption, else 1.
ExitCode exitCodeFor(FailureCode code);

nlohmann::json failureJson(const Failure& failure);

}  // namespace korvane::cli
