/*
 * Runs the signed update of a BIN image on a given ControllerLink. parseBinImage splits and checks
 * the file, and common_update streams the firmware. The signature then goes out as kPieces SFWs
 * pieces, followed by the public key for "pss" padding. Each piece first checks for a stop
 * request, reports progress with the image fully sent, and starts a task bounded by the SFWs time
 * bound before its exchange. Steps run from 0 to kPieces - 1 for the signature and from kPieces on
 * for the key, and the closing report carries step 2 * kPieces.
 */
#include <string>

#include "protocol/channel.h"
#include "protocol/link_log.h"
#include "protocol/return_codes.h"
#include "protocol/run_control.h"
#include "protocol/tasks.h"
#include "protocol/text_format.h"
#include "protocol/update_sequence.h"

namespace korvane {
namespace {

// With the 384-byte key block, kPieces is 384 / 64 = 6.
constexpr std::size_t kPieces = kKeyBlockLength / kBlockLength;
static_assert(kKeyBlockLength % kBlockLength == 0);

// Piece i of a 384-byte key block: 64 bytes, never padded since 384 is a multiple of 64.
ByteView piece(ByteView block, std::size_t i) { return block.subspan(i * kBlockLength, kBlockLength); }

// Judges the answer to SFWs piece `step`; false (logged) unless it is success.
bool sfwsSucceeded(const ControllerLink& link, const std::optional<TaskResult>& result, std::size_t step) {
  RunControl* run = link.runControl();
  // A stopped run logs no failure of the controller's.
  if (!result) {
    failRun(run, FailureCode::noReply, "SFWs", step);
    if (!endedByStop(run)) sfwepLogBoth(link, "sfws_return during sending signature is None");
    return false;
  }
  const auto found = result->find("result");
  const unsigned raw = found != result->end() ? found->second : 0;
  if (fromRawValue<SFWsReturnCode>(raw) == SFWsReturnCode::SUCCESS) return true;
  failRun(run, FailureCode::controllerRefused, "SFWs", step, raw);
  if (!endedByStop(run)) sfwepLogBoth(link, "SFWs signature sending failed: " + hexWithPrefix(raw));
  return false;
}

// True (and the run's failure reported) when the run must stop before SFWs piece `step`.
bool stoppingBefore(const ControllerLink& link, std::size_t step) {
  if (!stopRequested(link.runControl())) return false;
  failRun(link.runControl(), FailureCode::interrupted, "SFWs", step);
  return true;
}

// The report of SFWs piece `step`, every block of the image sent.
ProgressReport signingReport(std::string status, std::size_t blocks, std::size_t step) {
  // blocksDone equals blocksTotal, since signing starts only after common_update has sent every
  // block.
  return {std::move(status), 99.0, UpdateStage::signing, blocks, blocks, step};
}

bool sendSignature(const ControllerLink& link, ByteView signature, const ProgressCallback& progress,
                   std::size_t blocks) {
  for (std::size_t i = 0; i < kPieces; ++i) {
    if (stoppingBefore(link, i)) return false;
    if (progress) progress(signingReport("Update SFWs secure data:" + std::to_string(i), blocks, i));
    sfwepLogBoth(link, "Sending SFWs chunk_number=" + std::to_string(i));
    // taskTimeBoundSeconds("SFWs") is 300 polls of 1 s plus the 5 s transfer bound: 305 seconds.
    beginTask(link.runControl(), taskTimeBoundSeconds("SFWs"));
    if (!sfwsSucceeded(link, sfws(link, piece(signature, i)), i)) return false;
  }
  return true;
}

bool sendPublicKey(const ControllerLink& link, ByteView publicKey, const ProgressCallback& progress,
                   std::size_t blocks) {
  sfwepLogBoth(link, "Initiating SFWs completion, sending signature");
  for (std::size_t i = 0; i < kPieces; ++i) {
    // Key pieces report steps kPieces + i, which is 6 to 11 when kPieces is 6.
    if (stoppingBefore(link, kPieces + i)) return false;
    if (progress) progress(signingReport("Update PSS secure data:" + std::to_string(i), blocks, kPieces + i));
    sfwepLogBoth(link, "Sending SFWs chunk_number:" + std::to_string(i));
    beginTask(link.runControl(), taskTimeBoundSeconds("SFWs"));
    const auto result = sfws(link, piece(publicKey, i));
    sfwepLogBoth(link, "SFWs public key chunk " + std::to_string(i));
    if (!sfwsSucceeded(link, result, kPieces + i)) return false;
  }
  return true;
}

}  // namespace

bool secure_update_binary(const ControllerLink& link, std::span<const std::uint8_t> binData,
                          const ProgressCallback& progress, std::string_view signature_padding) {
  const auto image = parseBinImage(binData);
  if (!image) {
    // The refusal text comes from binImageRefusal on the same bytes; the run fails as fileRefused
    // and nothing is sent.
    sfwepLogBoth(link, *binImageRefusal(binData));
    failRun(link.runControl(), FailureCode::fileRefused);
    return false;
  }
  sfwepLogBoth(link, "RSA signature: " + hexDigits(image->signature));
  if (!common_update(link, image->firmware, progress)) {
    // "Flash failed." is the controller's failure (or a lost controller), never a stop's.
    if (!endedByStop(link.runControl())) sfwepLogBoth(link, "Flash failed.");
    return false;
  }
  // Ceiling division, matching SfwdBlocks::count: a 130-byte image gives (130 + 63) / 64 = 3
  // blocks.
  const std::size_t blocks = (image->firmware.size() + kBlockLength - 1) / kBlockLength;
  if (!sendSignature(link, image->signature, progress, blocks)) return false;
  if (signature_padding == "pss" && !sendPublicKey(link, image->publicKey, progress, blocks)) return false;
  // The closing report's step is 2 * kPieces, one past the last key piece, even when the key was
  // skipped.
  if (progress) progress({"secure_update complete SUCCESS", 100.0, UpdateStage::done, blocks, blocks, 2 * kPieces});
  sfwepLogBoth(link, "SWFs completed SUCCESSFULLY");
  return true;
}

// Runs on ControllerLink{}, the default link.
bool secure_update_binary(const Bytes& binData, const ProgressCallback& progress, std::string_view signature_padding) {
  return secure_update_binary(ControllerLink{}, binData, progress, signature_padding);
}

}  // namespace korvane
