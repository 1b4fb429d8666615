/*
 * Checks a signed BIN file laid out as a header, a public-key block, a signature block and the
 * firmware image. It then flashes the image through common_update and sends the signature in SFWs
 * pieces, followed by the public key when the padding is "pss". Each helper logs its failure,
 * reports it through failRun and returns false, and the caller stops at the first false. SFWs
 * pieces are numbered across both blocks, signature first, so a failure names its place in the
 * whole sequence.
 */
#include <array>
#include <string>

#include "log/protocol_log.h"
#include "protocol/return_codes.h"
#include "protocol/run_control.h"
#include "protocol/tasks.h"
#include "protocol/text_format.h"
#include "protocol/update_sequence.h"

namespace korvane {
namespace {

constexpr std::array<std::uint8_t, kBinHeaderLength> secureUpdateBinaryHeader{0x01, 0x00, 0xEF, 0xAC};
constexpr std::size_t kPublicKeyOffset = kBinHeaderLength;
constexpr std::size_t kSignatureOffset = kPublicKeyOffset + kKeyBlockLength;
constexpr std::size_t kImageOffset = kSignatureOffset + kKeyBlockLength;
// Ties the layout to the minimum length, so a file that passes the length check in checkBinary
// holds every slice taken below.
static_assert(kImageOffset == kMinimumBinLength);

// No bounds check here: offset + length must not pass the end, which secure_update_binary gets
// from checkBinary.
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t length) {
  const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  return Bytes(first, first + static_cast<std::ptrdiff_t>(length));
}

// Length first, then the header byte by byte; false (logged) when the file is refused.
bool checkBinary(const Bytes& binData) {
  if (binData.size() < kMinimumBinLength) {
    sfwepLogBoth("Invalid binary file. Binary file length:" + std::to_string(binData.size()));
    failRun(FailureCode::fileRefused);
    return false;
  }
  for (std::size_t i = 0; i < secureUpdateBinaryHeader.size(); ++i) {
    if (binData[i] != secureUpdateBinaryHeader[i]) {
      sfwepLogBoth("Invalid binary header.");
      failRun(FailureCode::fileRefused);
      return false;
    }
  }
  return true;
}

// Judges the answer to SFWs piece `piece`; false (logged) unless it is success.
bool sfwsSucceeded(const std::optional<TaskResult>& result, std::size_t piece) {
  if (!result) {
    sfwepLogBoth("sfws_return during sending signature is None");
    failRun(FailureCode::noReply, "SFWs", piece);
    return false;
  }
  const auto found = result->find("result");
  // A reply without a "result" entry is judged as raw 0.
  const unsigned raw = found != result->end() ? found->second : 0;
  if (fromRawValue<SFWsReturnCode>(raw) == SFWsReturnCode::SUCCESS) return true;
  sfwepLogBoth("SFWs signature sending failed: " + hexWithPrefix(raw));
  failRun(FailureCode::controllerRefused, "SFWs", piece, raw);
  return false;
}

// True (and the run's failure reported) when the run must stop before SFWs piece `piece`.
bool stoppingBefore(std::size_t piece) {
  if (!runStopRequested()) return false;
  failRun(FailureCode::interrupted, "SFWs", piece);
  return true;
}

bool sendSignature(const Bytes& signature, const ProgressCallback& progress) {
  // Pieces of kBlockLength, with 0x00 as grouper's fill.
  const auto pieces = grouper(signature, 0x00, static_cast<int>(kBlockLength));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (stoppingBefore(i)) return false;
    // Signing reports stay at 99 percent; only the closing report reaches 100.
    if (progress) progress("Update SFWs secure data:" + std::to_string(i), 99.0);
    sfwepLogBoth("Sending SFWs chunk_number=" + std::to_string(i));
    beginRunTask();
    if (!sfwsSucceeded(sfws(pieces[i]), i)) return false;
  }
  return true;
}

bool sendPublicKey(const Bytes& publicKey, const ProgressCallback& progress) {
  sfwepLogBoth("Initiating SFWs completion, sending signature");
  const auto pieces = grouper(publicKey, 0x00, static_cast<int>(kBlockLength));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Key piece i is reported as step pieces.size() + i, which continues the signature's numbering
    // because both blocks are kKeyBlockLength long.
    if (stoppingBefore(pieces.size() + i)) return false;
    if (progress) progress("Update PSS secure data:" + std::to_string(i), 99.0);
    sfwepLogBoth("Sending SFWs chunk_number:" + std::to_string(i));
    beginRunTask();
    const auto result = sfws(pieces[i]);
    sfwepLogBoth("SFWs public key chunk " + std::to_string(i));
    if (!sfwsSucceeded(result, pieces.size() + i)) return false;
  }
  return true;
}

}  // namespace

bool secure_update_binary(const Bytes& binData, const ProgressCallback& progress, std::string_view signature_padding) {
  if (!checkBinary(binData)) return false;
  const Bytes publicKey = slice(binData, kPublicKeyOffset, kKeyBlockLength);
  const Bytes signature = slice(binData, kSignatureOffset, kKeyBlockLength);
  const Bytes image = slice(binData, kImageOffset, binData.size() - kImageOffset);
  sfwepLogBoth("RSA signature: " + hexEncodedString(signature));
  // The image is flashed first; signature and key pieces follow only a successful flash.
  if (!common_update(image, progress)) {
    sfwepLogBoth("Flash failed.");
    return false;
  }
  if (!sendSignature(signature, progress)) return false;
  // Any padding other than "pss" skips the public key, and the update ends after the signature.
  if (signature_padding == "pss" && !sendPublicKey(publicKey, progress)) return false;
  if (progress) progress("secure_update complete SUCCESS", 100.0);
  sfwepLogBoth("SWFs completed SUCCESSFULLY");
  return true;
}

}  // namespace korvane
