// SHA-256 of a byte range as 64 lower-case hexadecimal digits: OpenSSL on Linux
// (openssl/sha256_openssl.cpp), CNG on Windows (cng/sha256_cng.cpp). Empty if it cannot be made.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvane {

std::string sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace korvane
