// Where the catalog comes from: the `catalog` setting of korvane-vad.conf, the machine's
// (/etc/korvane-vad/korvane-vad.conf) and the user's ($XDG_CONFIG_HOME/korvane-vad/
// korvane-vad.conf), the user's setting winning, unless the command line names one. The same
// file sets `ca-file`, an organisation's own CA for HTTPS. Both programs read it.
//
// The file: one "key = value" per line; blank lines and lines starting with '#' are skipped.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

inline constexpr const char* kMachineConfigDir = "/etc/korvane-vad";
// For tests only: names a folder to read instead of /etc/korvane-vad (its korvane-vad.conf and
// catalog-keys/), so that tests never touch the machine's own configuration.
inline constexpr const char* kTestConfigDirVariable = "KORVANE_VAD_TEST_SYSCONFDIR";

struct CatalogSettings {
  std::optional<std::string> catalog;  // the catalog's address
  std::optional<std::string> caFile;   // a CA bundle (PEM) to trust besides the system's
  std::vector<std::string> problems;   // lines that could not be read, for the user
};

// The machine's configuration folder (/etc/korvane-vad, or the test override).
std::filesystem::path machineConfigDir();
// The user's korvane-vad.conf ($XDG_CONFIG_HOME, else ~/.config); nothing without a home.
std::optional<std::filesystem::path> userConfigFile();

// The settings in one file's text; `origin` names the file in problems ("FILE line N: ...").
// A relative ca-file is read against `folder`, the file's own folder.
CatalogSettings parseCatalogSettings(const std::string& text, const std::string& origin,
                                     const std::filesystem::path& folder);

// The machine's settings overlaid with the user's (a missing file counts as empty).
CatalogSettings readCatalogSettings();

// How to set a catalog up, for the message when none is configured.
std::string catalogSetupHint();

}  // namespace korvane
