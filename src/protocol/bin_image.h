// The BIN firmware image, in one place: its layout (header 01 00 EF AC, a 384-byte public
// key, a 384-byte RSA signature, then the firmware image to the end of the file), the checks
// an image must pass before anything is sent, the texts that refuse it, and a parsed view
// whose parts are views into the caller's bytes. The loader, the secure update, the command
// line's inspection and the virtual dock's image maker all use this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "usb/bytes.h"

namespace korvane {

inline constexpr std::array<std::uint8_t, 4> secureUpdateBinaryHeader{0x01, 0x00, 0xEF, 0xAC};
inline constexpr std::size_t kBinHeaderLength = secureUpdateBinaryHeader.size();
inline constexpr std::size_t kKeyBlockLength = 384;
inline constexpr std::size_t kPublicKeyOffset = kBinHeaderLength;
inline constexpr std::size_t kSignatureOffset = kPublicKeyOffset + kKeyBlockLength;
inline constexpr std::size_t kImageOffset = kSignatureOffset + kKeyBlockLength;
inline constexpr std::size_t kMinimumBinLength = kImageOffset;  // 772

// The parts of a BIN image that passed the checks; views into the image's own bytes, valid
// while those live.
struct BinImageView {
  std::span<const std::uint8_t> publicKey;
  std::span<const std::uint8_t> signature;
  std::span<const std::uint8_t> firmware;
};

// Why an image is refused, as the protocol log says it: the length first ("Invalid binary
// file. Binary file length:" + length), then the header ("Invalid binary header."). Nothing
// when it passes both.
std::optional<std::string> binImageRefusal(std::span<const std::uint8_t> image);

// The image's parts, or nothing when binImageRefusal refuses it.
std::optional<BinImageView> parseBinImage(std::span<const std::uint8_t> image);

// A whole BIN image from its parts (the two blocks must be 384 bytes each).
Bytes composeBinImage(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> signature,
                      std::span<const std::uint8_t> firmware);

}  // namespace korvane
