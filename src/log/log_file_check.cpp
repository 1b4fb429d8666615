/*
 * Collects a refusal line for each of the two logs whose path holds something logFileProblem
 * objects to. A log with no folder, or with nothing wrong at its path, adds no line.
 */
#include "log/log_file_check.h"

#include "log/file_append.h"
#include "log/file_logger.h"
#include "log/plain_text.h"
#include "log/protocol_log.h"
#include "log/user_dirs.h"

namespace korvane {
namespace {

void check(const char* which, const std::filesystem::path& path, std::vector<std::string>& refused) {
  if (path.empty()) return;
  const auto problem = logFileProblem(path);
  if (problem.empty()) return;
  // The path goes through oneLineText, so a crafted file name can neither break the line nor fake
  // one.
  refused.push_back(std::string("not writing the ") + which + " " + oneLineText(path.string()) + ": it " + problem);
}

}  // namespace

std::vector<std::string> refusedLogFiles() {
  std::vector<std::string> refused;
  check("protocol log", protocolLogPath().value_or(std::filesystem::path()), refused);
  const auto documents = userDocumentsDir();
  if (documents) check("application log", *documents / FileLogger::kLogFileName, refused);
  return refused;
}

}  // namespace korvane
