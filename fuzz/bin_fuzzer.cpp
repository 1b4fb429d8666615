// libFuzzer target over everything that reads bytes from outside: the BIN checks and the
// inspection of a BIN file, the decoding of the controller's task replies, and the making of
// printable text from names. Each input is used as all three; the checks below are the
// properties the rest of the program relies on (abort() marks a broken one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cli/bin_inspection.h"
#include "log/plain_text.h"
#include "protocol/task_reply.h"
#include "update/bin_file.h"

namespace {

using korvane::Bytes;

void require(bool condition) {
  if (!condition) std::abort();
}

void checkBin(const Bytes& bytes) {
  const auto refusal = korvane::binImageRefusal(bytes);
  const auto inspection = korvane::cli::inspectBin(bytes);
  require(refusal.has_value() == inspection.refusal.has_value());
  require(inspection.fileLength == bytes.size());
  if (refusal) return;
  require(inspection.headerValid);
  require(4 + inspection.publicKeyLength + inspection.signatureLength + inspection.imageLength == bytes.size());
  require(inspection.blocks == (inspection.imageLength + 63) / 64);
  require(inspection.repeatBlocks <= inspection.blocks);
  require(inspection.transfers == korvane::cli::updateTransferCount(inspection.blocks, inspection.repeatBlocks));
}

void checkReplies(const Bytes& bytes) {
  for (const auto& result :
       {korvane::decodeSfwiReply(bytes), korvane::decodeSfwdReply(bytes), korvane::decodeSfwsReply(bytes)}) {
    require(result.at("result") <= 0x0F);
    for (const auto& [key, value] : result) require(value <= 0xFF);
  }
}

// The code point of the valid UTF-8 sequence of `length` bytes at `text`.
std::uint32_t codePoint(const char* text, std::size_t length) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::uint32_t value = length == 1   ? lead
                        : length == 2 ? (lead & 0x1FU)
                        : length == 3 ? (lead & 0x0FU)
                                      : (lead & 0x07U);
  for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (static_cast<std::uint8_t>(text[k]) & 0x3FU);
  return value;
}

bool reordersOrBreaksLines(std::uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// Plain text is valid UTF-8 without control characters other than line feed and tab, without
// C1 controls, bidirectional controls or line separators; a one-line text has no line feed
// or tab either.
void checkPrintable(const Bytes& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string printable = korvane::plainText(text);
  for (std::size_t i = 0; i < printable.size();) {
    const auto lead = static_cast<std::uint8_t>(printable[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    require(lead < 0x80 || lead >= 0xC2);
    require(lead >= 0x20 || lead == '\n' || lead == '\t');
    require(lead != 0x7F);
    require(i + length <= printable.size());
    for (std::size_t k = 1; k < length; ++k) require((static_cast<std::uint8_t>(printable[i + k]) & 0xC0) == 0x80);
    require(!reordersOrBreaksLines(codePoint(printable.data() + i, length)));
    i += length;
  }
  require(korvane::plainText(printable) == printable);  // making it plain twice changes nothing
  const std::string line = korvane::oneLineText(text);
  require(line.find('\n') == std::string::npos && line.find('\t') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, data + size);
  checkBin(bytes);
  checkReplies(bytes);
  checkPrintable(bytes);
  return 0;
}
