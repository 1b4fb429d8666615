/*
 * Finds a user folder by reading the XDG user-dirs.dirs file directly. userDir locates home and
 * reads the file under $XDG_CONFIG_HOME or ~/.config, then hands its text to parseUserDirsEntry.
 * That function scans every line and keeps the last matching assignment after trimming, unquoting
 * and expanding $HOME. When no entry yields a usable path, home/fallbackName is used instead, and
 * a path is returned only once ensureDirectory has made it exist.
 */
#include "log/user_dirs.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, so XDG_CONFIG_HOME set to "" falls back to ~/.config.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  // A missing or unreadable file gives empty text, which parses to no entry.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path userDirsFile(const fs::path& home) {
  if (auto config = environment("XDG_CONFIG_HOME")) return fs::path(*config) / "user-dirs.dirs";
  return home / ".config" / "user-dirs.dirs";
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A shell-style value: optionally double-quoted, backslash escapes the next character.
std::string unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A lone trailing backslash has no next character and is kept as itself.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out.push_back(value[i]);
  }
  return out;
}

std::optional<fs::path> expandHome(const std::string& value, const fs::path& home) {
  constexpr std::string_view homeVariable = "$HOME";
  if (value.starts_with(homeVariable)) {
    std::string_view rest = std::string_view(value).substr(homeVariable.size());
    if (rest.empty()) return home;
    // "$HOMEX/y" is refused rather than read as a folder under home.
    if (rest.front() != '/') return std::nullopt;
    rest.remove_prefix(1);
    // "$HOME/" maps to home itself rather than home joined with an empty name.
    return rest.empty() ? home : home / rest;
  }
  if (!value.empty() && value.front() == '/') return fs::path(value);
  return std::nullopt;
}

}  // namespace

bool ensureDirectory(const fs::path& dir) {
  std::error_code error;
  // The error_code overloads keep failures from throwing; only the final is_directory check
  // decides the answer.
  if (fs::is_directory(dir, error)) return true;
  fs::create_directories(dir, error);
  return fs::is_directory(dir, error);
}

std::optional<fs::path> parseUserDirsEntry(std::string_view fileText, std::string_view key, const fs::path& home) {
  std::optional<fs::path> result;
  std::size_t start = 0;
  // Using <= processes the last line even without a trailing newline; start then passes the size
  // and the loop ends.
  while (start <= fileText.size()) {
    const auto end = std::min(fileText.find('\n', start), fileText.size());
    const auto line = trim(fileText.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || trim(line.substr(0, equals)) != key) continue;
    // The last assignment of a key wins, as when a shell sources the file.
    result = expandHome(unquote(trim(line.substr(equals + 1))), home);
  }
  return result;
}

std::optional<fs::path> userDir(std::string_view key, std::string_view fallbackName) {
  const auto home = userHomeDir();
  if (!home) return std::nullopt;
  // Example: the line XDG_DOWNLOAD_DIR="$HOME/Dl" with home /home/u gives /home/u/Dl.
  auto dir = parseUserDirsEntry(readFile(userDirsFile(*home)), key, *home);
  if (!dir) dir = *home / fallbackName;
  if (!ensureDirectory(*dir)) return std::nullopt;
  return dir;
}

}  // namespace korvane
