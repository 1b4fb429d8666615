// An RSA-3072 signing key (e = 65537) for test images: generate, load and save as PEM,
// the 384-byte big-endian modulus the BIN file carries as its public-key block, and the
// PSS/SHA-256 signature (salt length 32) the dock checks.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <openssl/types.h>

#include "usb/bytes.h"

namespace korvane::sim {

class SigningKey {
 public:
  // A fresh key; slow (about a second). Tests share one: tests/support/signed_image.h.
  static std::optional<SigningKey> generate();
  // A private key in PEM; the error says why a text or file is refused.
  static std::optional<SigningKey> fromPem(std::string_view pem, std::string& error);
  static std::optional<SigningKey> load(const std::filesystem::path& file, std::string& error);

  std::string pem() const;                                                 // PKCS#8 private key
  bool save(const std::filesystem::path& file, std::string& error) const;  // mode 0600

  Bytes modulus() const;                                    // 384 bytes, big-endian
  Bytes sign(std::span<const std::uint8_t> message) const;  // 384 bytes; empty if signing failed

 private:
  explicit SigningKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
  std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace korvane::sim
