/*
 * Formats integers and byte runs as text for the protocol log.
 */
#include "protocol/text_format.h"

#include <cstdio>

namespace korvane {

std::string hexWithPrefix(unsigned value) {
  // Room for "0x", the eight hex digits of a 32-bit unsigned and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string hexDigits(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    // High nibble first: 0xA5 becomes "a5".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string bracketedDecimal(std::span<const std::uint8_t> bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(bytes[i]);
  }
  return text + "]";
}

}  // namespace korvane
