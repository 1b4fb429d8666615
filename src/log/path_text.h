// Paths as text: UTF-8 inside the program. On Linux a path's bytes are its text as they are;
// on Windows the system holds paths as UTF-16, and a path is shown and logged as UTF-8,
// whatever the machine's ANSI code page, so non-ASCII names survive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

// The path as UTF-8 text.
inline std::string utf8Path(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// UTF-8 text as a path (the system's UTF-16 inside).
inline std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace korvane
