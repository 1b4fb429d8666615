// The BIN file of an update, loaded once and checked before anything is sent to a dock.
#pragma once

#include <optional>
#include <string>

#include "cli/exit_codes.h"
#include "cli/output.h"
#include "usb/bytes.h"

namespace korvane::cli {

// The file's bytes (moved out of the loader, never copied), or nothing with the failure
// recorded in `out` and its exit code in `problem`.
std::optional<Bytes> loadCheckedFile(const std::string& path, Output& out, ExitCode& problem);

}  // namespace korvane::cli
