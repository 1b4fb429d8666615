// The user's folders on Windows: the Known Folders of the account (they follow a folder the
// user moved, which the environment's USERPROFILE alone would not).
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <io.h>

#include "log/user_dirs.h"

namespace korvane {
namespace {

std::optional<std::filesystem::path> knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::optional<std::filesystem::path> folder;
  if (SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) == S_OK && path != nullptr && *path != L'\0') {
    folder = std::filesystem::path(path);
  }
  CoTaskMemFree(path);
  if (folder && !ensureDirectory(*folder)) return std::nullopt;
  return folder;
}

}  // namespace

bool folderWritable(const std::filesystem::path& folder) { return _waccess(folder.c_str(), 2) == 0; }

std::optional<std::filesystem::path> userHomeDir() { return knownFolder(FOLDERID_Profile); }

std::optional<std::filesystem::path> userDownloadsDir() { return knownFolder(FOLDERID_Downloads); }

std::optional<std::filesystem::path> userDocumentsDir() { return knownFolder(FOLDERID_Documents); }

}  // namespace korvane
