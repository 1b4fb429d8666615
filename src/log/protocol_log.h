// The protocol log: every step of the controller command protocol goes to the console and,
// with a timestamp, to "firmware_update_log.txt" in the user's Downloads folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace korvane {

inline constexpr const char* kProtocolLogFileName = "firmware_update_log.txt";

// Downloads folder + "firmware_update_log.txt"; no value when there is no Downloads folder.
std::optional<std::filesystem::path> protocolLogPath();

// Prints the message as a console line, then appends it as one log line to the protocol log.
// Synchronous: when it returns the line is on disk. A failed write prints a DEBUG console
// line and is otherwise ignored.
void sfwepLogBoth(std::string_view message);

}  // namespace korvane
