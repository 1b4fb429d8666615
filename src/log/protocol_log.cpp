/*
 * Builds the protocol log's path in the Downloads folder, and writes each message to the console
 * and, timestamped and synchronously, to that file.
 */
#include "log/protocol_log.h"

#include <string>

#include "log/console.h"
#include "log/file_append.h"
#include "log/timestamp.h"
#include "log/user_dirs.h"

namespace korvane {

std::optional<std::filesystem::path> protocolLogPath() {
  const auto downloads = userDownloadsDir();
  if (!downloads) return std::nullopt;
  return *downloads / kProtocolLogFileName;
}

void sfwepLogBoth(std::string_view message) {
  consoleLine(message);
  const auto path = protocolLogPath();
  if (!path) return;
  const std::string failure = appendLineToFile(*path, logLine(message));
  // A failure is reported only on the console; the line is not retried.
  if (!failure.empty()) consoleLine("DEBUG: sfwepLogBoth failed to write: " + failure);
}

}  // namespace korvane
