// The user's Downloads and Documents folders: on Linux as the XDG user-dirs configuration names
// them ($XDG_CONFIG_HOME/user-dirs.dirs, by default ~/.config/user-dirs.dirs), else ~/Downloads
// and ~/Documents (posix/user_folders_posix.cpp); on Windows the Known Folders
// (windows/user_folders_windows.cpp). A folder that does not exist yet is created, so that
// logs are not lost.
// The file is read here rather than through a library: the ones that read it (GLib's
// g_get_user_special_dir, Qt's QStandardPaths) would bring GLib or Qt into the core, which
// the command line and the Windows build do without, and GLib keeps its first answer for the
// life of the process, so a folder changed during a long session would not be seen.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace korvane {

// The user's home folder: $HOME, else the account's entry in the password database (Linux);
// the profile folder (Windows).
std::optional<std::filesystem::path> userHomeDir();

// The folder named by `key` ("XDG_DOWNLOAD_DIR", ...) in user-dirs.dirs, else home/fallbackName;
// created when missing. No value when there is no home or the folder cannot be made.
std::optional<std::filesystem::path> userDir(std::string_view key, std::string_view fallbackName);

// Creates the folder (and its parents) when missing; true when it is a folder now.
bool ensureDirectory(const std::filesystem::path& dir);

// True when this account may create files in `folder`.
bool folderWritable(const std::filesystem::path& folder);

std::optional<std::filesystem::path> userDownloadsDir();
std::optional<std::filesystem::path> userDocumentsDir();

// The value of `key` in the text of a user-dirs.dirs file, with "$HOME" expanded; no value
// when the key is absent or its value is neither "$HOME/..." nor an absolute path.
std::optional<std::filesystem::path> parseUserDirsEntry(std::string_view fileText, std::string_view key,
                                                        const std::filesystem::path& home);

}  // namespace korvane
