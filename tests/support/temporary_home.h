// A throw-away home folder: HOME points at a fresh temporary folder and XDG_CONFIG_HOME is
// unset while the object lives, so the logs land in <home>/Downloads and <home>/Documents.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace korvane::testing {

class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    saveAndSet("HOME", path_.string());
    saveAndSet("XDG_CONFIG_HOME", std::nullopt);
  }
  ~TemporaryHome() {
    restore("HOME", savedHome_);
    restore("XDG_CONFIG_HOME", savedConfig_);
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path protocolLog() const { return path_ / "Downloads" / "firmware_update_log.txt"; }
  std::filesystem::path applicationLog() const { return path_ / "Documents" / "update_log.txt"; }

  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

 private:
  void saveAndSet(const char* name, const std::optional<std::string>& value) {
    const char* old = ::getenv(name);
    (std::string(name) == "HOME" ? savedHome_ : savedConfig_) = old ? std::optional<std::string>(old) : std::nullopt;
    restore(name, value);
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  std::filesystem::path path_;
  std::optional<std::string> savedHome_;
  std::optional<std::string> savedConfig_;
};

}  // namespace korvane::testing
