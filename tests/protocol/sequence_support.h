// Helpers of the update-sequence tests: BIN images, a progress recorder and the protocol
// log's lines without their timestamps.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "protocol/update_sequence.h"
#include "usb/bytes.h"

namespace korvane::testing {

// Header, then a public-key block of `keyByte`, a signature block of `signatureByte`, then the image.
inline Bytes makeBin(const Bytes& image, std::uint8_t keyByte = 0x4B, std::uint8_t signatureByte = 0x53) {
  Bytes bin{0x01, 0x00, 0xEF, 0xAC};
  bin.insert(bin.end(), 384, keyByte);
  bin.insert(bin.end(), 384, signatureByte);
  bin.insert(bin.end(), image.begin(), image.end());
  return bin;
}

// An image of `blocks` 64-byte blocks that all differ from each other and from 0xFF.
inline Bytes distinctBlocks(std::size_t blocks) {
  Bytes image(blocks * 64);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>((i / 64) * 7 + i % 64);
  for (std::size_t b = 0; b < blocks; ++b) image[b * 64] = static_cast<std::uint8_t>(b);
  for (std::size_t b = 0; b < blocks; ++b) image[b * 64 + 1] = static_cast<std::uint8_t>(b >> 8);
  return image;
}

using ProgressReport = std::pair<std::string, double>;

struct ProgressRecorder {
  std::vector<ProgressReport> reports;
  ProgressCallback callback() {
    return [this](const korvane::ProgressReport& report) { reports.emplace_back(report.status, report.percent); };
  }
};

// The messages of a log file's lines: "[timestamp] message" with the stamp checked and cut.
inline std::vector<std::string> logMessages(const std::string& text) {
  std::vector<std::string> messages;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // "[yyyy-MM-dd HH:mm:ss.SSS] " is 26 characters.
    if (line.size() >= 26 && line[0] == '[' && line[24] == ']' && line[25] == ' ') {
      messages.push_back(line.substr(26));
    } else {
      messages.push_back("<malformed> " + line);
    }
    start = end + 1;
  }
  return messages;
}

}  // namespace korvane::testing
