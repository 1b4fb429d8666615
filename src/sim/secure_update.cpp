/*
 * Models the dock's secure firmware update as a phase machine driven by three calls. sfwi resets
 * it to Receiving, and sfwd appends 64-byte blocks to image_ until the image marker's length is
 * reached. sfws collects twelve 64-byte pieces into secureData_ and then runs the PSS check over
 * the image. The first accepted SFWs piece closes the image, so the order must be SFWi, then all
 * SFWd blocks, then all SFWs pieces. options_ is held by reference, so the DockOptions must
 * outlive this object.
 */
#include "sim/secure_update.h"

#include <algorithm>
#include <span>

#include "sim/image_marker.h"
#include "sim/signature_check.h"

namespace korvane::sim {

SecureUpdate::SecureUpdate(const DockOptions& options) : options_(options) {}

Bytes SecureUpdate::sfwi() {
  phase_ = Phase::Receiving;
  image_.clear();
  secureData_.clear();
  // Filled with 0xFF so that a 4-byte repeat sent before any block stands for an all-0xFF block.
  previousBlock_.assign(kBlockLength, 0xFF);
  return {result::kSuccess, 0, options_.keyFlags, 0, 0, 0};
}

Bytes SecureUpdate::sfwd(const Bytes& input) {
  const auto code = takeBlock(input);
  // The more-data flag is set only on success: code 0 with blocks still due gives 0x80, while an
  // error code goes out without it.
  const bool more = code == result::kSuccess && moreImageExpected();
  return {static_cast<std::uint8_t>(code | (more ? kMoreDataExpected : 0))};
}

Bytes SecureUpdate::sfws(const Bytes& input) { return sfwsOutput(takePiece(input)); }

// DSRT has no output bytes. The SFWi and SFWs outputs keep the same shape as the real tasks', with
// only the code replaced.
Bytes SecureUpdate::injected(Task task, std::uint8_t code) const {
  switch (task) {
    case Task::SFWi: return {code, 0, options_.keyFlags, 0, 0, 0};
    case Task::SFWd: return {code};
    case Task::SFWs: return sfwsOutput(code);
    case Task::DSRT: return {};
  }
  return {};
}

std::optional<std::uint16_t> SecureUpdate::imageVersion() const {
  const auto marker = readImageMarker(image_);
  if (!marker) return std::nullopt;
  return marker->version;
}

std::uint8_t SecureUpdate::takeBlock(const Bytes& input) {
  if (phase_ == Phase::Signing) return result::kTooMuchData;  // the image was closed by SFWs
  if (phase_ != Phase::Receiving) return result::kNotOpened;
  Bytes block;
  // A full 64-byte block is taken as is. A 4-byte input stands for the previous block again, but
  // only when it equals that block's first four bytes; any other input is malformed.
  if (input.size() == kBlockLength) {
    block = input;
  } else if (input.size() == kRepeatLength && std::equal(input.begin(), input.end(), previousBlock_.begin())) {
    block = previousBlock_;
  } else {
    return result::kUnknownError;
  }
  // Once the marker's block count is reached, further blocks are refused. Without a marker this
  // check is skipped and only flash capacity limits the image.
  if (const auto expected = expectedBlocks(); expected && image_.size() / kBlockLength >= *expected) {
    return result::kTooMuchData;
  }
  // With 4096 bytes of flash, the 64th block brings image_ to 4096 bytes and passes, while a 65th
  // would make 4160 and is refused.
  if (image_.size() + kBlockLength > options_.flashCapacity) return result::kBinaryTooLarge;
  // On the first block, a marker found there is checked up front, so an oversized image is refused
  // before any of its data is kept.
  if (image_.empty()) {
    const auto marker = readImageMarker(block);
    if (marker && marker->imageLength > options_.flashCapacity) return result::kBinaryTooLarge;
  }
  image_.insert(image_.end(), block.begin(), block.end());
  previousBlock_ = std::move(block);
  return result::kSuccess;
}

std::uint8_t SecureUpdate::takePiece(const Bytes& input) {
  // The checks run in this order: not opened, already decided, wrong length, then image short of
  // its marker. Only after all of them is the piece stored.
  if (phase_ == Phase::Closed) return result::kNotOpened;
  if (phase_ == Phase::Verified || phase_ == Phase::Refused) return result::kTooMuchData;
  if (input.size() != kBlockLength) return result::kUnknownError;
  if (phase_ == Phase::Receiving && !imageComplete()) return result::kImageIncomplete;
  // The first accepted piece moves to Signing, after which sfwd refuses further blocks as too much
  // data.
  phase_ = Phase::Signing;
  secureData_.insert(secureData_.end(), input.begin(), input.end());
  // Verification waits for 2 × 6 × 64 = 768 bytes: 384 of signature followed by 384 of modulus.
  if (secureData_.size() < 2 * kSecurePieces * kBlockLength) return result::kSuccess;
  lastVerification_ = verify();
  phase_ = *lastVerification_ ? Phase::Verified : Phase::Refused;
  return *lastVerification_ ? result::kSuccess : result::kSignatureMismatch;
}

std::optional<std::size_t> SecureUpdate::expectedBlocks() const {
  const auto marker = readImageMarker(image_);
  if (!marker) return std::nullopt;
  // Rounds up to whole blocks: an imageLength of 4096 needs 64 blocks, and 4100 needs 65.
  return (marker->imageLength + kBlockLength - 1) / kBlockLength;
}

bool SecureUpdate::imageComplete() const {
  const auto expected = expectedBlocks();
  return !expected || image_.size() / kBlockLength >= *expected;
}

bool SecureUpdate::moreImageExpected() const {
  const auto expected = expectedBlocks();
  // Without a marker the dock cannot tell where the image ends and keeps taking data.
  return !expected || image_.size() / kBlockLength < *expected;
}

bool SecureUpdate::verify() const {
  const std::span<const std::uint8_t> all(secureData_);
  // The first 384 bytes are the signature and the rest is the modulus, matching the order in which
  // the pieces arrived in secureData_.
  const auto signature = all.subspan(0, kRsaBlockLength);
  Bytes modulus(all.begin() + kRsaBlockLength, all.end());
  if (options_.wrongKey) modulus.back() ^= 0x02;  // the dock trusts another key
  return verifyPssSignature(modulus, signature, image_);
}

Bytes SecureUpdate::sfwsOutput(std::uint8_t code) const {
  // pieces counts the whole 64-byte pieces received so far, from 0 to 12, and output[1] reports it
  // (3 after three accepted sfws calls).
  const auto pieces = secureData_.size() / kBlockLength;
  // The flag stays on only while in Signing, so after the twelfth piece (Verified or Refused) it
  // is cleared.
  const bool more = code == result::kSuccess && phase_ == Phase::Signing;
  Bytes output(10, 0);
  output[0] = static_cast<std::uint8_t>(code | (more ? kMoreDataExpected : 0));
  output[1] = static_cast<std::uint8_t>(pieces);
  output[2] = options_.keyFlags;
  return output;
}

}  // namespace korvane::sim
