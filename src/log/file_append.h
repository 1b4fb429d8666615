// Appending one complete line to a log file: the file is opened for appending (created when
// missing), the whole text goes out in one write, and the file is closed again. Writers in
// other threads or processes therefore never interleave inside a line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

// Empty on success, else a description of what went wrong ("<path>: <reason>").
std::string appendLineToFile(const std::filesystem::path& path, std::string_view text);

}  // namespace korvane
