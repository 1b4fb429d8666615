// The application log "update_log.txt" in the user's Documents folder. The file gets a header
// when it is created and a session banner at each later start; lines are appended in call
// order on the logger's own serial queue, so writeToFile never waits for the disk.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "log/serial_queue.h"

namespace korvane {

class FileLogger {
 public:
  static constexpr const char* kLogFileName = "update_log.txt";

  // The one instance the program uses: created on first access (header or banner written
  // before it is returned) and never destroyed.
  static FileLogger& shared();

  // A logger on an explicit file, for tests; the program only ever uses shared().
  static std::unique_ptr<FileLogger> createForTesting(std::optional<std::filesystem::path> logFileURL);

  ~FileLogger();
  FileLogger(const FileLogger&) = delete;
  FileLogger& operator=(const FileLogger&) = delete;

  // Timestamps the message now and queues its line; returns at once.
  void writeToFile(std::string_view message);
  // The log file's path, or empty text when there is no Documents folder.
  std::string getLogFilePath() const;
  // Queued after the lines already written: starts the file afresh with a new header.
  void clearLog();
  // Waits until every line queued so far is on disk (the application calls it at quit).
  void flush();

 private:
  explicit FileLogger(std::optional<std::filesystem::path> logFileURL);

  void initializeLogFile();
  void appendToLogFile(const std::string& text) const;
  void writeHeader() const;

  const std::string logFileName_ = kLogFileName;
  const std::optional<std::filesystem::path> logFileURL_;
  SerialQueue logQueue_{"com.firmware.fileLogger"};
};

}  // namespace korvane
