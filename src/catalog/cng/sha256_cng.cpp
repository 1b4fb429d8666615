// SHA-256 with Windows' own cryptography (CNG), so that the Windows build needs no OpenSSL.
#include <windows.h>

#include <bcrypt.h>

#include <array>

#include "catalog/sha256.h"
#include "protocol/text_format.h"

namespace korvane {

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) return {};
  std::array<std::uint8_t, 32> digest{};
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool done = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
  // BCryptHashData takes at most 4 GiB a call; a BIN file is at most 16 MiB, but stay general.
  for (std::size_t offset = 0; done && offset < bytes.size();) {
    const auto count = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - offset, 1UL << 30));
    done = BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + offset), count, 0) >= 0;
    offset += count;
  }
  done = done && BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return done ? hexDigits(digest) : std::string();
}

}  // namespace korvane
