#include "log/plain_text.h"

#include <cstdint>
#include <cstdio>

namespace korvane {
namespace {

struct Sequence {
  std::size_t length = 0;  // 0: not a valid UTF-8 sequence
  std::uint32_t codePoint = 0;
};

// The valid UTF-8 sequence at the start of `text`, if there is one.
Sequence sequenceAt(std::string_view text) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  std::uint32_t value = 0;
  if (lead < 0x80) return {1, lead};
  if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, value = lead & 0x1FU;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, value = lead & 0x0FU;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, value = lead & 0x07U;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return {};
    value = (value << 6) | (next & 0x3FU);
  }
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (value < minimum || value > 0x10FFFF || surrogate) return {};
  return {length, value};
}

bool isC0OrDelete(std::uint32_t c) { return c < 0x20 || c == 0x7F; }

// C1 controls (U+009B is a terminal's CSI), and the characters that reorder or break what
// follows them: bidirectional marks, embeddings, overrides and isolates, line and paragraph
// separators.
bool isInvisibleControl(std::uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void appendByte(std::string& out, std::uint8_t byte) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(byte));
  out += text;
}

void appendCodePoint(std::string& out, std::uint32_t c) {
  char text[12];
  std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(c));
  out += text;
}

std::string escaped(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Sequence s = sequenceAt(text);
    const bool kept = keepLineBreaks && (s.codePoint == '\n' || s.codePoint == '\t');
    if (s.length == 0 || (s.length == 1 && isC0OrDelete(s.codePoint) && !kept)) {
      appendByte(out, static_cast<std::uint8_t>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    if (isInvisibleControl(s.codePoint)) {
      appendCodePoint(out, s.codePoint);
    } else if (!keepLineBreaks && s.codePoint == '\\') {
      out += "\\\\";  // a backslash in a name is never mistaken for one of our escapes
    } else {
      out.append(text.substr(0, s.length));
    }
    text.remove_prefix(s.length);
  }
  return out;
}

}  // namespace

std::string plainText(std::string_view text) { return escaped(text, true); }

std::string oneLineText(std::string_view text) { return escaped(text, false); }

}  // namespace korvane
