#include "cli/checked_file.h"

#include "log/protocol_log.h"
#include "protocol/bin_image.h"
#include "update/bin_file.h"
#include "update/update_texts.h"

namespace korvane::cli {

std::optional<Bytes> loadCheckedFile(const std::string& path, Output& out, ExitCode& problem) {
  auto load = loadBinFile(path);
  if (!load.bytes) {
    problem = out.fail(ExitCode::FileRefused, std::string(update_texts::kLoadFailedTitle) + "\n" + load.error +
                                                  "\nNothing was sent to the dock.");
    return std::nullopt;
  }
  if (const auto refusal = binImageRefusal(*load.bytes)) {
    sfwepLogBoth(*refusal);  // the same line the update sequence logs when it refuses an image
    problem =
        out.fail(ExitCode::FileRefused, "The BIN file was refused: " + *refusal + "\nNothing was sent to the dock.");
    return std::nullopt;
  }
  return std::move(load.bytes);
}

}  // namespace korvane::cli
