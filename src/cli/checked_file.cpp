#include "cli/checked_file.h"

#include "catalog/sha256.h"
#include "cli/run_record.h"
#include "log/log_file_check.h"
#include "log/protocol_log.h"
#include "protocol/bin_image.h"
#include "update/bin_file.h"
#include "update/update_texts.h"

namespace korvane::cli {
namespace {

constexpr const char* kNothingSent = "\nNothing was sent to the dock.";

}  // namespace

std::optional<Bytes> loadCheckedFile(const std::string& path, Output& out, ExitCode& problem) {
  out.step(steps::kCheckFile);
  // Said once, even with --quiet: the run goes on without these logs.
  for (const auto& refused : refusedLogFiles()) out.err().print(std::string(kProgramName) + ": " + refused);
  auto load = loadBinFile(path);
  const auto digest = load.bytes ? std::optional(sha256Hex(*load.bytes)) : std::nullopt;
  recordRunLine(runStartLine(path, digest));
  if (!load.bytes) {
    problem = out.fail(failureAt(FailureCode::fileRefused, steps::kCheckFile,
                                 std::string(update_texts::kLoadFailedTitle) + "\n" + load.error + kNothingSent));
    return std::nullopt;
  }
  out.document()["file_sha256"] = *digest;
  if (const auto refusal = binImageRefusal(*load.bytes)) {
    sfwepLogBoth(*refusal);  // the same line the update sequence logs when it refuses an image
    problem = out.fail(
        failureAt(FailureCode::fileRefused, steps::kCheckFile, "The BIN file was refused: " + *refusal + kNothingSent));
    return std::nullopt;
  }
  return std::move(load.bytes);
}

}  // namespace korvane::cli
