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

std::optional<Bytes> loadCheckedFile(const std::string& path, Output& out, ExitCode& problem,
                                     const std::optional<std::string>& expectedSha256) {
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
  // A file from the catalog is used only as it was checked: one changed since is not sent.
  if (expectedSha256 && *digest != *expectedSha256) {
    auto changed = failureAt(FailureCode::checksumMismatch, steps::kCheckFile,
                             "The firmware file changed after it was checked: expected SHA-256 " + *expectedSha256 +
                                 ", got " + *digest + "." + kNothingSent);
    changed.expected = *expectedSha256;
    changed.actual = *digest;
    problem = out.fail(std::move(changed));
    return std::nullopt;
  }
  if (const auto refusal = binImageRefusal(*load.bytes)) {
    sfwepLogBoth(*refusal);  // the same line the update sequence logs when it refuses an image
    problem = out.fail(
        failureAt(FailureCode::fileRefused, steps::kCheckFile, "The BIN file was refused: " + *refusal + kNothingSent));
    return std::nullopt;
  }
  return std::move(load.bytes);
}

}  // namespace korvane::cli
