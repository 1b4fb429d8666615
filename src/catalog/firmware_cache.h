// The cache of firmware files that passed their checks: $XDG_CACHE_HOME/korvane-vad/ (else
// ~/.cache/korvane-vad/), each file named by its SHA-256. A download goes to "<sha256>.part"
// first and enters the cache only after its size and both hashes match the catalog entry;
// a cached file is checked again before each use.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "catalog/catalog.h"

namespace korvane {

// What a file failed: "size", "sha256" or "key_sha256", with the catalog's value and the file's.
struct FirmwareMismatch {
  std::string field;
  std::string expected;
  std::string actual;
};

// The cache folder (created, private to the user); nothing without a home, or when the folder
// is not a folder of this account that only it may write (then nothing is cached or used).
inline constexpr const char* kNoCacheFolder =
    "There is no private cache folder to keep the firmware in: $XDG_CACHE_HOME/korvane-vad (else "
    "~/.cache/korvane-vad) must be a folder of this account that no one else may write.";
std::optional<std::filesystem::path> firmwareCacheDir();

std::filesystem::path cachedFirmwarePath(const std::filesystem::path& cacheDir, const CatalogEntry& entry);
std::filesystem::path partialFirmwarePath(const std::filesystem::path& cacheDir, const CatalogEntry& entry);

// Checks the file against the entry: its size, its SHA-256 and the SHA-256 of its public-key
// block. Nothing when all three match. A file that cannot be read counts as size 0.
std::optional<FirmwareMismatch> firmwareMismatch(const std::filesystem::path& file, const CatalogEntry& entry);

// The mismatch as a sentence, naming the file's address, the expected and the actual value.
std::string mismatchMessage(const FirmwareMismatch& mismatch, const std::string& url);

}  // namespace korvane
