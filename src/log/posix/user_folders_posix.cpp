/*
 * Finds the user's home folder and, through userDir, the Downloads and Documents folders; also
 * checks whether a folder can be written.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "log/user_dirs.h"

namespace korvane {

std::optional<std::filesystem::path> userHomeDir() {
  // HOME wins when it is set and non-empty; otherwise the password entry for the real user id is
  // read.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
  // With a fixed 16384-byte buffer, an entry that needs more makes the lookup fail, and no home
  // folder is returned.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

bool folderWritable(const std::filesystem::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }

std::optional<std::filesystem::path> userDownloadsDir() { return userDir("XDG_DOWNLOAD_DIR", "Downloads"); }

std::optional<std::filesystem::path> userDocumentsDir() { return userDir("XDG_DOCUMENTS_DIR", "Documents"); }

}  // namespace korvane
