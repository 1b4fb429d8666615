/*
 * Formats the application-log lines for an update run's start and end, hands them to the shared
 * FileLogger and flushes them, and reports where the protocol and application logs are.
 */
#include "cli/run_record.h"

#include "cli/output.h"
#include "log/file_logger.h"
#include "log/plain_text.h"
#include "log/program_version.h"
#include "log/protocol_log.h"

namespace korvane::cli {

std::string runStartLine(const std::string& file, const std::optional<std::string>& sha256) {
  // Without a checksum the file is marked "(unreadable)" instead.
  return programVersionText(kProgramName) + ": update started with " + oneLineText(file) +
         (sha256 ? " (SHA-256 " + *sha256 + ")" : " (unreadable)");
}

std::string runEndLine(const RunEnd& end) {
  std::string line = programVersionText(kProgramName) + ": update ended: " + end.outcome;
  // An empty device means none was chosen and is written as "none".
  line += "; device " + (end.device.empty() ? std::string("none") : oneLineText(end.device));
  line += ", old version " + end.oldVersion.value_or("unknown");
  line += ", new version " + end.newVersion.value_or("unknown");
  return line;
}

void recordRunLine(const std::string& line) { FileLogger::shared().writeToFile(line); }

void flushRunRecord() { FileLogger::shared().flush(); }

std::string protocolLogFile() {
  const auto path = protocolLogPath();
  // Empty when the protocol log has no path.
  return path ? path->string() : std::string();
}

std::string applicationLogFile() { return FileLogger::shared().getLogFilePath(); }

}  // namespace korvane::cli
