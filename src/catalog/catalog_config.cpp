/*
 * Reads korvane-vad.conf from the machine folder and then from the user's folder, and overlays the
 * user's values on the machine's. Each file is parsed line by line into a CatalogSettings. Lines
 * that cannot be used are kept as problem messages, not errors, so one bad line never discards the
 * rest. catalogSetupHint names both file locations for the message shown when no catalog is set.
 */
#include "catalog/catalog_config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "log/user_dirs.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConfigName = "korvane-vad.conf";

// Carriage returns are stripped as well, so files with CRLF line ends parse the same.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Keys are already limited to these two by the caller; a relative ca-file such as "ca.pem" becomes
// the config file's folder joined with "ca.pem".
void apply(CatalogSettings& settings, const std::string& key, const std::string& value, const fs::path& folder) {
  if (key == "catalog") settings.catalog = value;
  if (key == "ca-file") settings.caFile = fs::path(value).is_absolute() ? value : (folder / value).string();
}

std::optional<std::string> fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A user value replaces the machine's only when the user's file sets it; problems from both files
// are kept, machine first.
void overlay(CatalogSettings& base, CatalogSettings&& over) {
  if (over.catalog) base.catalog = std::move(over.catalog);
  if (over.caFile) base.caFile = std::move(over.caFile);
  for (auto& problem : over.problems) base.problems.push_back(std::move(problem));
}

// A missing or unreadable file gives empty settings and no problem.
CatalogSettings readFile(const fs::path& path) {
  const auto text = fileText(path);
  if (!text) return {};
  return parseCatalogSettings(*text, path.string(), path.parent_path());
}

}  // namespace

fs::path machineConfigDir() {
  // secure_getenv returns null when the process runs with raised privileges, so the override then
  // has no effect.
  const char* test = ::secure_getenv(kTestConfigDirVariable);
  return test != nullptr && *test != '\0' ? fs::path(test) : fs::path(kMachineConfigDir);
}

std::optional<fs::path> userConfigFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require, and the home
  // folder is used instead.
  if (config != nullptr && fs::path(config).is_absolute()) return fs::path(config) / "korvane-vad" / kConfigName;
  const auto home = userHomeDir();
  if (!home) return std::nullopt;
  return *home / ".config" / "korvane-vad" / kConfigName;
}

CatalogSettings parseCatalogSettings(const std::string& text, const std::string& origin, const fs::path& folder) {
  CatalogSettings settings;
  std::istringstream lines(text);
  std::string line;
  // Lines are numbered from 1 for the messages; a key given twice keeps its last value.
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string content = trimmed(line);
    if (content.empty() || content.front() == '#') continue;
    const auto equals = content.find('=');
    const std::string key = equals == std::string::npos ? content : trimmed(content.substr(0, equals));
    const std::string value = equals == std::string::npos ? std::string() : trimmed(content.substr(equals + 1));
    // A line without '=', with an empty value, or with a key other than the two known ones is
    // skipped; keys are case-sensitive.
    if (equals == std::string::npos || value.empty() || (key != "catalog" && key != "ca-file")) {
      settings.problems.push_back(origin + " line " + std::to_string(number) +
                                  ": expected \"catalog = URL\" or \"ca-file = PATH\"; the line is skipped");
      continue;
    }
    apply(settings, key, value, folder);
  }
  return settings;
}

CatalogSettings readCatalogSettings() {
  CatalogSettings settings = readFile(machineConfigDir() / kConfigName);
  if (const auto user = userConfigFile()) overlay(settings, readFile(*user));
  return settings;
}

std::string catalogSetupHint() {
  std::string userFile = "~/.config/korvane-vad/korvane-vad.conf";
  if (const auto user = userConfigFile()) userFile = user->string();
  return "No firmware catalog is configured. Name one with --catalog URL, or add the line "
         "\"catalog = https://...\" to " +
         userFile + " (for you) or to " + (machineConfigDir() / kConfigName).string() +
         " (for everyone on this computer).";
}

}  // namespace korvane
