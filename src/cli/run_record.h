// What an update run leaves in the application log ("update_log.txt"): one line when it
// starts (program and version, the file and its SHA-256) and one when it ends (the device,
// the old version, the outcome, the new version), so that a bug report can say which run
// did what. The protocol log keeps its own lines exactly as they are.
#pragma once

#include <optional>
#include <string>

namespace korvane::cli {

struct RunEnd {
  std::string device;  // "1-1 (serial KV0001)", or empty when none was chosen
  std::optional<std::string> oldVersion;
  std::string outcome;  // "success", "dry run" or the failure code and where
  std::optional<std::string> newVersion;
};

std::string runStartLine(const std::string& file, const std::optional<std::string>& sha256);
std::string runEndLine(const RunEnd& end);

// Writes the line to the application log (queued; see flushRunRecord).
void recordRunLine(const std::string& line);
// Waits until the lines are on disk; the program calls it before it ends.
void flushRunRecord();

// The two log files, for the note at the end of an update: empty when a folder is unknown.
std::string protocolLogFile();
std::string applicationLogFile();

}  // namespace korvane::cli
