#include "catalog/firmware_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <vector>

#include "catalog/sha256.h"
#include "log/user_dirs.h"
#include "protocol/bin_image.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

struct FileRead {
  std::uint64_t size = 0;  // the file's length (0 when it cannot be opened)
  std::vector<std::uint8_t> bytes;
};

// The file's length, and its bytes when the length is `expected`: read through a descriptor
// that refuses links and anything but a regular file, so an oversized file is never read.
FileRead readRegularFile(const fs::path& path, std::uint64_t expected) {
  FileRead read;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return read;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    read.size = static_cast<std::uint64_t>(info.st_size);
    std::uint8_t buffer[65536];
    ssize_t got = 0;
    while (read.size == expected && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
      read.bytes.insert(read.bytes.end(), buffer, buffer + got);
    }
  }
  ::close(fd);
  return read;
}

std::string keyBlockDigest(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kPublicKeyOffset + kKeyBlockLength) return "none (the file has no key block)";
  return sha256Hex(bytes.subspan(kPublicKeyOffset, kKeyBlockLength));
}

}  // namespace

std::optional<fs::path> firmwareCacheDir() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  fs::path folder;
  if (cache != nullptr && fs::path(cache).is_absolute()) {
    folder = fs::path(cache) / "korvane-vad";
  } else if (const auto home = userHomeDir()) {
    folder = *home / ".cache" / "korvane-vad";
  } else {
    return std::nullopt;
  }
  std::error_code error;
  fs::create_directories(folder, error);
  ::chmod(folder.c_str(), 0700);
  // Only a real folder of this account that no one else may write: another user's folder, or a
  // link to one, could swap a checked file before it is used.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 077) != 0) {
    return std::nullopt;
  }
  return folder;
}

fs::path cachedFirmwarePath(const fs::path& cacheDir, const CatalogEntry& entry) {
  return cacheDir / (entry.sha256 + ".bin");
}

fs::path partialFirmwarePath(const fs::path& cacheDir, const CatalogEntry& entry) {
  return cacheDir / (entry.sha256 + ".part");
}

std::optional<FirmwareMismatch> firmwareMismatch(const fs::path& file, const CatalogEntry& entry) {
  const auto read = readRegularFile(file, entry.size);
  const auto& bytes = read.bytes;
  if (read.size != entry.size || bytes.size() != entry.size) {
    return FirmwareMismatch{"size", std::to_string(entry.size) + " bytes", std::to_string(read.size) + " bytes"};
  }
  if (const auto digest = sha256Hex(bytes); digest != entry.sha256) {
    return FirmwareMismatch{"sha256", entry.sha256, digest};
  }
  if (const auto key = keyBlockDigest(bytes); key != entry.keySha256) {
    return FirmwareMismatch{"key_sha256", entry.keySha256, key};
  }
  return std::nullopt;
}

std::string mismatchMessage(const FirmwareMismatch& mismatch, const std::string& url) {
  const std::string what = mismatch.field == "size"         ? "has the wrong size"
                           : mismatch.field == "key_sha256" ? "is signed with a key the catalog does not name"
                                                            : "has the wrong SHA-256";
  return "The firmware from " + url + " " + what + ": expected " + mismatch.expected + ", got " + mismatch.actual +
         ". It was not used and not kept.";
}

}  // namespace korvane
