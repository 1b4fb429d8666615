/*
 * Checks, splits and builds BIN images from the layout constants. The refusal tests the length
 * before the header, parsing slices the key, signature and firmware at fixed offsets, and
 * composing writes the header and the parts back to back.
 */
#include "protocol/bin_image.h"

#include <algorithm>

namespace korvane {

std::optional<std::string> binImageRefusal(std::span<const std::uint8_t> image) {
  if (image.size() < kMinimumBinLength) {
    return "Invalid binary file. Binary file length:" + std::to_string(image.size());
  }
  // The length check above guarantees at least 772 bytes, so the four-byte comparison stays inside
  // the image.
  if (!std::equal(secureUpdateBinaryHeader.begin(), secureUpdateBinaryHeader.end(), image.begin())) {
    return "Invalid binary header.";
  }
  return std::nullopt;
}

std::optional<BinImageView> parseBinImage(std::span<const std::uint8_t> image) {
  if (binImageRefusal(image)) return std::nullopt;
  // The firmware is everything from offset 772 on, so an image of exactly 772 bytes gives empty
  // firmware.
  return BinImageView{image.subspan(kPublicKeyOffset, kKeyBlockLength),
                      image.subspan(kSignatureOffset, kKeyBlockLength), image.subspan(kImageOffset)};
}

Bytes composeBinImage(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> signature,
                      std::span<const std::uint8_t> firmware) {
  // The size comes from the given spans; the 384-byte block lengths are not checked here.
  Bytes bin(kBinHeaderLength + publicKey.size() + signature.size() + firmware.size());
  auto out = std::copy(secureUpdateBinaryHeader.begin(), secureUpdateBinaryHeader.end(), bin.begin());
  out = std::copy(publicKey.begin(), publicKey.end(), out);
  out = std::copy(signature.begin(), signature.end(), out);
  std::copy(firmware.begin(), firmware.end(), out);
  return bin;
}

}  // namespace korvane
