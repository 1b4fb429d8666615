// The catalog as the commands use it: its address (--catalog, else korvane-vad.conf), the
// download settings (the configured CA file), the installed catalog keys, and the catalog
// fetched and checked; then one entry's firmware fetched into the cache with progress on the
// terminal. Every failure is recorded in the output with its code, step and message.
#pragma once

#include <filesystem>
#include <optional>

#include "catalog/catalog_source.h"
#include "catalog/firmware_fetch.h"
#include "cli/commands.h"

namespace korvane::cli {

struct OpenCatalog {
  LoadedCatalog loaded;
  DownloadSettings settings;
};

std::optional<OpenCatalog> openCatalog(const GlobalOptions& global, Output& out, ExitCode& problem);

// The entry's firmware as a checked file in the cache, or nothing with the failure recorded.
std::optional<FetchedFirmware> fetchFirmware(const OpenCatalog& catalog, const CatalogEntry& entry, Output& out,
                                             ExitCode& problem);

// The catalog's part of the JSON document: its address and the chosen entry.
nlohmann::json latestJson(const OpenCatalog& catalog, const CatalogEntry& entry);

}  // namespace korvane::cli
