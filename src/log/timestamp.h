// Local-time stamps in the log formats: "yyyy-MM-dd HH:mm:ss.SSS" and "yyyy-MM-dd".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace korvane {

std::string logTimestamp(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());
std::string logDate(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// "[" + timestamp + "] " + message + "\n": the line form of both log files.
std::string logLine(std::string_view message);

}  // namespace korvane
