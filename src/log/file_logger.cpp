/*
 * Runs the application log. When the logger is built, the file gets a new header if nothing is at
 * its path, or a session banner appended if something is. After that, each message is timestamped
 * on the caller's thread and appended by a job on the logger's serial queue, so lines keep call
 * order. clearLog goes through the same queue and therefore lands after the lines queued before
 * it. Without a Documents folder there is no path, and every write is skipped.
 */
#include "log/file_logger.h"

#include <system_error>
#include <utility>

#include "log/file_append.h"
#include "log/timestamp.h"
#include "log/user_dirs.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparator = "=====================================";

// `prefix`, then `title` and the time between two separator lines.
std::string framedTitle(std::string_view prefix, std::string_view title) {
  std::string text(prefix);
  text.append(kSeparator).append("\n").append(title).append(logTimestamp()).append("\n");
  text.append(kSeparator).append("\n");
  return text;
}

std::string headerText() { return framedTitle("", "Firmware Update Log\nStarted at: "); }

std::string sessionBannerText() { return framedTitle("    \n", "New Session Started: "); }

std::optional<fs::path> documentsLogFile(std::string_view fileName) {
  const auto documents = userDocumentsDir();
  if (!documents) return std::nullopt;
  return *documents / fileName;
}

}  // namespace

FileLogger& FileLogger::shared() {
  // Never destroyed: lines may still be queued while the process exits.
  static FileLogger* instance = new FileLogger(documentsLogFile(kLogFileName));
  return *instance;
}

std::unique_ptr<FileLogger> FileLogger::createForTesting(std::optional<fs::path> logFileURL) {
  return std::unique_ptr<FileLogger>(new FileLogger(std::move(logFileURL)));
}

FileLogger::FileLogger(std::optional<fs::path> logFileURL) : logFileURL_(std::move(logFileURL)) { initializeLogFile(); }

FileLogger::~FileLogger() { flush(); }

void FileLogger::initializeLogFile() {
  if (!logFileURL_) return;
  std::error_code error;
  // symlink_status examines the name itself, so a link at the path counts as present and gets a
  // banner. A failed check counts as absent, so writing a header is tried.
  if (fs::exists(fs::symlink_status(*logFileURL_, error))) {
    appendToLogFile(sessionBannerText());
  } else {
    writeHeader();
  }
}

void FileLogger::writeHeader() const { static_cast<void>(replaceLogFile(*logFileURL_, headerText())); }

void FileLogger::appendToLogFile(const std::string& text) const {
  if (!logFileURL_) return;
  (void)appendLineToFile(*logFileURL_, text);  // a lost line is not reported
}

void FileLogger::writeToFile(std::string_view message) {
  // The line is built before it is queued, so its timestamp is the call's time, not the time of
  // the disk write.
  logQueue_.async([this, line = logLine(message)] { appendToLogFile(line); });
}

std::string FileLogger::getLogFilePath() const { return logFileURL_ ? logFileURL_->string() : std::string(); }

void FileLogger::clearLog() {
  logQueue_.async([this] {
    if (logFileURL_) writeHeader();
  });
}

void FileLogger::flush() { logQueue_.drain(); }

}  // namespace korvane
