/*
 * Formats times in local time: a timestamp with milliseconds, a date, and a log line of the form
 * "[timestamp] message" ending in a line feed.
 */
#include "log/timestamp.h"

#include <cstdio>
#include <ctime>

namespace korvane {
namespace {

std::tm localParts(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  // localtime_r fills a struct the caller owns, so concurrent callers do not share localtime's
  // static result.
  localtime_r(&seconds, &parts);
  return parts;
}

}  // namespace

std::string logTimestamp(std::chrono::system_clock::time_point when) {
  const std::tm parts = localParts(when);
  const auto sinceEpoch = when.time_since_epoch();
  // The milliseconds are what remains after the whole seconds are floored away: 5.345 s after the
  // epoch floors to 5 s, leaving 345.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
      sinceEpoch - std::chrono::floor<std::chrono::seconds>(sinceEpoch));
  char text[96];
  // tm_year counts years from 1900 and tm_mon counts months from 0, hence the two additions.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis.count()));
  return text;
}

std::string logDate(std::chrono::system_clock::time_point when) {
  const std::tm parts = localParts(when);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  return text;
}

std::string logLine(std::string_view message) {
  std::string line = "[" + logTimestamp() + "] ";
  line.append(message);
  line.push_back('\n');
  return line;
}

}  // namespace korvane
