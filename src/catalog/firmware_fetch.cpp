/*
 * Turns one catalog entry into a checked file in the cache. A cached copy that still passes
 * firmwareMismatch is used as it is; otherwise the entry is downloaded to its .part path, checked,
 * and renamed to the cached name. Each failure comes back as a FirmwareFailure, and a file that
 * fails a check is removed.
 */
#include "catalog/firmware_fetch.h"

#include <algorithm>

namespace korvane {
namespace {

namespace fs = std::filesystem;

FirmwareFailure mismatchFailure(const FirmwareMismatch& mismatch, const std::string& url) {
  // A key-block mismatch gets its own problem; size and sha256 mismatches both count as
  // checksumMismatch.
  const auto problem =
      mismatch.field == "key_sha256" ? FirmwareProblem::keyMismatch : FirmwareProblem::checksumMismatch;
  return FirmwareFailure{problem, mismatchMessage(mismatch, url), mismatch};
}

// The download's own limit is the entry's size: a server that sends more is cut off early.
DownloadSettings limitedTo(DownloadSettings settings, const CatalogEntry& entry) {
  // Example: a limit of 16 MiB and an entry of 200000 bytes give a limit of 200000.
  settings.sizeLimit = std::min(settings.sizeLimit, entry.size);
  return settings;
}

}  // namespace

std::variant<FetchedFirmware, FirmwareFailure> obtainFirmware(const CatalogEntry& entry, const std::string& url,
                                                              const DownloadSettings& settings,
                                                              const fs::path& cacheDir,
                                                              const DownloadProgress& progress) {
  const fs::path cached = cachedFirmwarePath(cacheDir, entry);
  std::error_code error;
  if (fs::exists(cached, error)) {
    if (!firmwareMismatch(cached, entry)) return FetchedFirmware{cached, true};
    fs::remove(cached, error);  // changed since it was cached: fetched again
  }
  // Checked before any request, so an entry larger than the limit is refused and nothing is
  // fetched.
  if (entry.size > settings.sizeLimit) {
    return FirmwareFailure{FirmwareProblem::downloadFailed,
                           "The firmware " + url + " is larger than " + std::to_string(settings.sizeLimit) +
                               " bytes, more than any firmware can be; it was not downloaded.",
                           std::nullopt};
  }
  const fs::path part = partialFirmwarePath(cacheDir, entry);
  const auto fetched = fetchToFile(url, limitedTo(settings, entry), part, progress);
  // tooLarge means more than entry.size bytes arrived, and the true length is unknown. It is
  // reported as a size mismatch whose actual value is "more than N bytes".
  if (fetched.error == DownloadError::tooLarge) {
    fs::remove(part, error);
    const FirmwareMismatch longer{"size", std::to_string(entry.size) + " bytes",
                                  "more than " + std::to_string(entry.size) + " bytes"};
    return mismatchFailure(longer, url);
  }
  if (!fetched.ok()) {
    return FirmwareFailure{FirmwareProblem::downloadFailed, "Could not download the firmware: " + fetched.message,
                           std::nullopt};
  }
  // The .part file is checked in full before it is renamed, so a file that fails is never given
  // the cached name.
  if (const auto mismatch = firmwareMismatch(part, entry)) {
    fs::remove(part, error);
    return mismatchFailure(*mismatch, url);
  }
  fs::rename(part, cached, error);
  if (error) {
    // Copied first, because remove below reuses the same error_code.
    const std::string why = error.message();
    fs::remove(part, error);
    return FirmwareFailure{FirmwareProblem::downloadFailed,
                           "Could not keep the downloaded firmware in " + cacheDir.string() + ": " + why, std::nullopt};
  }
  return FetchedFirmware{cached, false};
}

}  // namespace korvane
