#include "protocol/text_format.h"

#include <cstdio>

namespace korvane {

std::string hexWithPrefix(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string bracketedDecimal(const Bytes& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(bytes[i]);
  }
  return text + "]";
}

}  // namespace korvane
