// One catalog entry's firmware as a checked local file: the cached copy when it still matches
// the entry, else a download (resumed when an earlier one broke off) that enters the cache
// only once its size and both hashes match. A file that fails a check is deleted: it is never
// sent to a dock and never cached.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "catalog/catalog.h"
#include "catalog/download.h"
#include "catalog/firmware_cache.h"

namespace korvane {

struct FetchedFirmware {
  std::filesystem::path path;  // in the cache
  bool fromCache = false;      // true when no download was needed
};

enum class FirmwareProblem { downloadFailed, checksumMismatch, keyMismatch };

struct FirmwareFailure {
  FirmwareProblem problem = FirmwareProblem::downloadFailed;
  std::string message;
  std::optional<FirmwareMismatch> mismatch;
};

std::variant<FetchedFirmware, FirmwareFailure> obtainFirmware(const CatalogEntry& entry, const std::string& url,
                                                              const DownloadSettings& settings,
                                                              const std::filesystem::path& cacheDir,
                                                              const DownloadProgress& progress = {});

}  // namespace korvane
