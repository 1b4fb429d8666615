// The controller's secure firmware update as a state machine: SFWi opens it, SFWd takes
// the image block by block, SFWs takes six signature pieces and six public-key pieces and
// verifies the image once all twelve are in. Each call gives the task's output bytes (the
// DATA register after the task, without the read's leading byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/dock_options.h"
#include "usb/bytes.h"

namespace korvane::sim {

// Result codes the model reports on its own (other codes only come from injected faults).
namespace result {
inline constexpr std::uint8_t kSuccess = 0;
inline constexpr std::uint8_t kNotOpened = 6;           // SFWd/SFWs: FAIL_SFWI_NOT_RUN_FIRST
inline constexpr std::uint8_t kTooMuchData = 7;         // SFWd/SFWs: FAIL_TOO_MUCH_DATA
inline constexpr std::uint8_t kImageIncomplete = 8;     // SFWs: the image is shorter than its marker says
inline constexpr std::uint8_t kBinaryTooLarge = 9;      // SFWd: FAIL_BINARY_TOO_LARGE
inline constexpr std::uint8_t kSignatureMismatch = 11;  // SFWs: the signature does not verify
inline constexpr std::uint8_t kUnknownError = 15;       // malformed input (wrong length, bad repeat)
}  // namespace result

inline constexpr std::size_t kBlockLength = 64;
inline constexpr std::size_t kRepeatLength = 4;
inline constexpr std::size_t kSecurePieces = 6;  // per 384-byte block
inline constexpr std::uint8_t kMoreDataExpected = 0x80;

class SecureUpdate {
 public:
  explicit SecureUpdate(const DockOptions& options);

  Bytes sfwi();                    // 6 output bytes
  Bytes sfwd(const Bytes& input);  // 1 output byte
  Bytes sfws(const Bytes& input);  // 10 output bytes
  // The output of a task whose result an injected fault replaces; the state is unchanged.
  Bytes injected(Task task, std::uint8_t code) const;

  // Complete and verified: what a reboot installs.
  bool installable() const { return phase_ == Phase::Verified; }
  const Bytes& image() const { return image_; }
  std::optional<std::uint16_t> imageVersion() const;
  std::optional<bool> lastVerification() const { return lastVerification_; }

 private:
  enum class Phase { Closed, Receiving, Signing, Verified, Refused };

  std::uint8_t takeBlock(const Bytes& input);
  std::uint8_t takePiece(const Bytes& input);
  bool imageComplete() const;
  bool moreImageExpected() const;
  std::optional<std::size_t> expectedBlocks() const;
  bool verify() const;
  Bytes sfwsOutput(std::uint8_t code) const;

  const DockOptions& options_;
  Phase phase_ = Phase::Closed;
  Bytes image_;
  Bytes previousBlock_;
  Bytes secureData_;  // signature pieces, then public-key pieces
  std::optional<bool> lastVerification_;
};

}  // namespace korvane::sim
