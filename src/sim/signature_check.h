// The dock's signature check: RSA-3072 PSS with SHA-256 (MGF1 SHA-256, salt length 32)
// over a message, the public key given as its 384-byte big-endian modulus with e = 65537.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::sim {

inline constexpr std::size_t kRsaBlockLength = 384;
inline constexpr int kPssSaltLength = 32;

bool verifyPssSignature(std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> signature,
                        std::span<const std::uint8_t> message);

}  // namespace korvane::sim
