/*
 * Walks the text one UTF-8 sequence at a time. sequenceLength() checks the lead byte and its
 * continuation bytes, and printableText() copies valid sequences whole, escaping any rejected byte
 * as \xHH before going on with the next byte.
 */
#include "cli/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace korvane::cli {
namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t sequenceLength(std::string_view text) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  std::uint32_t value = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, value = lead & 0x1FU;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, value = lead & 0x0FU;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, value = lead & 0x07U;
  } else {
    return 0;
  }
  // A sequence cut off at the end of the text counts as invalid: only its lead byte is escaped,
  // and the bytes after it are judged on their own.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3FU);
  }
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  // Overlong forms, values above U+10FFFF and surrogates are all rejected. For example, C0 80
  // decodes to 0, which is below the 0x80 minimum.
  return value < minimum || value > 0x10FFFF || surrogate ? 0 : length;
}

void appendEscaped(std::string& out, std::uint8_t byte) {
  // Five bytes: backslash, x, two hex digits and the terminator.
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(byte));
  out += text;
}

}  // namespace

std::string printableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<std::uint8_t>(text[0]);
    const std::size_t length = sequenceLength(text);
    // Only single-byte sequences can be controls, since every longer sequence decodes to at least
    // 0x80.
    const bool control = length == 1 && (byte < 0x20 || byte == 0x7F) && byte != '\n' && byte != '\t';
    if (length == 0 || control) {
      appendEscaped(out, byte);
      text.remove_prefix(1);
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace korvane::cli
