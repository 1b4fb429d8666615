// The two update sequences: streaming a firmware image (SFWi + SFWd blocks) and the whole
// signed update of a BIN image (checks, image, signature and public-key pieces). Each takes
// the ControllerLink to use; the forms without one use the default link. The image is read
// in place: every block and piece sent is a view of the caller's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/bin_image.h"
#include "protocol/controller_link.h"
#include "usb/bytes.h"

namespace korvane {

// Where an update stands, as values beside its written status text: opening (SFWi), streaming
// the blocks (SFWd), sending the signature and key pieces (SFWs), or done.
enum class UpdateStage { opening, streaming, signing, done };

struct ProgressReport {
  std::string status;    // the written status text ("Writing SFWd chunk:3", ...)
  double percent = 0.0;  // as the status text's report gives it
  UpdateStage stage = UpdateStage::opening;
  std::size_t blocksDone = 0;   // the 64-byte blocks sent before this report
  std::size_t blocksTotal = 0;  // the image's 64-byte blocks
  std::size_t piece = 0;        // signing: the SFWs piece (0-5 signature, 6-11 key)
};

// Called on the worker thread with each report.
using ProgressCallback = std::function<void(const ProgressReport& report)>;

inline constexpr std::size_t kBlockLength = 64;
inline constexpr std::size_t kRepeatLength = 4;

std::vector<Bytes> grouper(const Bytes& bytes, std::uint8_t fill, int groupSize);

// What common_update sends for each 64-byte block of an image, in order: the block, or its
// first 4 bytes when it equals the block before (the first "block before" is 64 bytes of
// 0xFF). Payloads are views of the image, except the padded last block, which lives in the
// cursor until the next call.
class SfwdBlocks {
 public:
  explicit SfwdBlocks(std::span<const std::uint8_t> image);
  SfwdBlocks(const SfwdBlocks&) = delete;
  SfwdBlocks& operator=(const SfwdBlocks&) = delete;

  std::size_t count() const { return (image_.size() + kBlockLength - 1) / kBlockLength; }
  bool done() const { return index_ >= count(); }
  // The next block's payload.
  std::span<const std::uint8_t> next();

 private:
  std::span<const std::uint8_t> image_;
  std::size_t index_ = 0;
  std::span<const std::uint8_t> previous_;
  std::array<std::uint8_t, kBlockLength> padded_{};
};

bool common_update(const ControllerLink& link, std::span<const std::uint8_t> update_data,
                   const ProgressCallback& progress = {});
bool common_update(const Bytes& update_data, const ProgressCallback& progress = {});

bool secure_update_binary(const ControllerLink& link, std::span<const std::uint8_t> binData,
                          const ProgressCallback& progress = {}, std::string_view signature_padding = "pss");
bool secure_update_binary(const Bytes& binData, const ProgressCallback& progress = {},
                          std::string_view signature_padding = "pss");

}  // namespace korvane
