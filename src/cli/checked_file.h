// The BIN file of an update, loaded once and checked before anything is sent to a dock.
#pragma once

#include <optional>
#include <string>

#include "cli/exit_codes.h"
#include "cli/output.h"
#include "usb/bytes.h"

namespace korvane::cli {

// The file's bytes (moved out of the loader, never copied), or nothing with the failure
// recorded in `out` and its exit code in `problem`. With `expectedSha256` (a file from the
// catalog), a file whose digest is another is refused as changed since it was checked.
std::optional<Bytes> loadCheckedFile(const std::string& path, Output& out, ExitCode& problem,
                                     const std::optional<std::string>& expectedSha256 = std::nullopt);

}  // namespace korvane::cli
