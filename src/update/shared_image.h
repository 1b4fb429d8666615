// A loaded BIN image held once and shared read-only by everyone who needs it (the window's
// state, the run's worker, the command line's runs on several docks): handing it on shares
// the bytes, it never copies them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "usb/bytes.h"

namespace korvane {

class SharedImage {
 public:
  SharedImage() = default;
  // Takes the bytes over: pass an rvalue (std::move) to avoid a copy.
  SharedImage(Bytes bytes)  // NOLINT(google-explicit-constructor): an image is its bytes
      : bytes_(std::make_shared<const Bytes>(std::move(bytes))) {}
  SharedImage(std::shared_ptr<const Bytes> bytes)  // NOLINT(google-explicit-constructor)
      : bytes_(std::move(bytes)) {}

  explicit operator bool() const { return bytes_ != nullptr; }
  std::span<const std::uint8_t> view() const {
    return bytes_ ? std::span<const std::uint8_t>(*bytes_) : std::span<const std::uint8_t>{};
  }
  const Bytes& bytes() const { return *bytes_; }

 private:
  std::shared_ptr<const Bytes> bytes_;
};

}  // namespace korvane
