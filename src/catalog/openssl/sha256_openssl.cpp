/*
 * Hashes the bytes with OpenSSL's one-shot EVP_Digest and returns the digest as hex; any OpenSSL
 * failure gives an empty string.
 */
#include "catalog/sha256.h"

#include <openssl/evp.h>

#include <array>

#include "protocol/text_format.h"

namespace korvane {

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return {};
  return hexDigits(std::span(digest.data(), length));
}

}  // namespace korvane
