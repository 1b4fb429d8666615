// Appending one complete line to a log file: the file is opened for appending (created when
// missing), the whole text goes out in one write, and the file is closed again. Writers in
// other threads or processes therefore never interleave inside a line.
//
// A log is only ever written into a regular file of this user's with no other name: never
// through a symbolic link, into a named pipe, or into a hard link to someone else's file
// (another user can plant any of these in a folder that a root run logs into).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

// Empty on success, else a description of what went wrong ("<path>: <reason>").
std::string appendLineToFile(const std::filesystem::path& path, std::string_view text);

// Why the file at `path` must not be written as a log ("is a symbolic link", ...); empty when
// it is this user's regular file or there is nothing there yet.
std::string logFileProblem(const std::filesystem::path& path);

// Writes a whole new log file through a temporary beside it, so a reader never sees part of
// it; nothing is written when `logFileProblem` objects to the file. False when not written.
bool replaceLogFile(const std::filesystem::path& path, std::string_view text);

}  // namespace korvane
