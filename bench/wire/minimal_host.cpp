// The baseline of the wire-speed benchmark: the least a host can do to update the controller.
// It reads the BIN file once, opens 0451:ACE1 with plain libusb_open, and makes the same
// control transfers as `korvane-vad update --yes --no-wait` with libusb_control_transfer on the
// calling thread: the version read, SFWi, one SFWd per 64-byte block (the 4-byte repeat form
// for a block equal to the one before), six signature and six public-key SFWs pieces, and DSRT.
// No hotplug, no logs, no progress. Exit status 0 when every task answered success.
//   bench_minimal_host FILE
#include <libusb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint16_t kVendor = 0x0451;
constexpr std::uint16_t kProduct = 0xACE1;
constexpr std::uint8_t kWriteType = 0x40;
constexpr std::uint8_t kWriteRequest = 0xFD;
constexpr std::uint8_t kReadType = 0xC0;
constexpr std::uint8_t kReadRequest = 0xFE;
constexpr std::uint16_t kVersionRegister = 0x06;
constexpr std::uint16_t kCommandRegister = 0x1E;
constexpr std::uint16_t kDataRegister = 0x1F;
constexpr std::size_t kPiece = 8;
constexpr std::size_t kBlock = 64;
constexpr std::size_t kRepeat = 4;
constexpr std::size_t kHeader = 4;
constexpr std::size_t kKeyBlock = 384;
constexpr unsigned kTimeoutMs = 5000;
constexpr int kPollLimit = 300;

using Bytes = std::vector<std::uint8_t>;

class Host {
 public:
  explicit Host(libusb_device_handle* handle) : handle_(handle) {}

  bool readVersion() {
    std::array<std::uint8_t, 9> reply{};
    return in(kVersionRegister, reply) >= 2;
  }

  // One task: its data in 8-byte pieces (the length in wIndex of the first), the 4CC, polls of
  // the command register until it reads finished, then the reply (status byte first).
  bool task(std::string_view command, std::span<const std::uint8_t> data, std::size_t replyLength) {
    if (!writeRegister(kDataRegister, data)) return false;
    const auto* text = reinterpret_cast<const std::uint8_t*>(command.data());
    if (!writeRegister(kCommandRegister, {text, command.size()}) || !waitFinished()) return false;
    if (replyLength == 0) return true;
    std::array<std::uint8_t, 16> reply{};
    const int got = in(kDataRegister, std::span(reply).first(replyLength + 1));
    return got >= 2 && (reply[1] & 0x0F) == 0;
  }

 private:
  bool writeRegister(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    for (std::size_t offset = 0; offset < bytes.size(); offset += kPiece) {
      const auto length = std::min(kPiece, bytes.size() - offset);
      std::array<std::uint8_t, kPiece> piece{};
      std::memcpy(piece.data(), bytes.data() + offset, length);
      const auto index = static_cast<std::uint16_t>(offset == 0 ? bytes.size() : 0);
      if (libusb_control_transfer(handle_, kWriteType, kWriteRequest, address, index, piece.data(),
                                  static_cast<std::uint16_t>(length), kTimeoutMs) < 0) {
        return false;
      }
    }
    return true;
  }

  int in(std::uint16_t address, std::span<std::uint8_t> reply) {
    return libusb_control_transfer(handle_, kReadType, kReadRequest, address, 0, reply.data(),
                                   static_cast<std::uint16_t>(reply.size()), kTimeoutMs);
  }

  bool waitFinished() {
    for (int poll = 0; poll < kPollLimit; ++poll) {
      std::array<std::uint8_t, 5> reply{};
      if (in(kCommandRegister, reply) >= 3 && reply[1] == 0 && reply[2] == 0) return true;
    }
    return false;
  }

  libusb_device_handle* handle_;
};

bool sendImage(Host& host, std::span<const std::uint8_t> image) {
  std::array<std::uint8_t, kBlock> previous{};
  previous.fill(0xFF);
  for (std::size_t offset = 0; offset < image.size(); offset += kBlock) {
    std::array<std::uint8_t, kBlock> block{};
    block.fill(0xFF);
    const auto length = std::min(kBlock, image.size() - offset);
    std::memcpy(block.data(), image.data() + offset, length);
    const bool repeat = block == previous;
    if (!repeat) previous = block;
    if (!host.task("SFWd", std::span(block).first(repeat ? kRepeat : kBlock), 1)) return false;
  }
  return true;
}

bool sendPieces(Host& host, std::span<const std::uint8_t> keyBlock) {
  for (std::size_t offset = 0; offset < keyBlock.size(); offset += kBlock) {
    if (!host.task("SFWs", keyBlock.subspan(offset, kBlock), 10)) return false;
  }
  return true;
}

bool update(Host& host, const Bytes& file) {
  if (file.size() < kHeader + 2 * kKeyBlock) return false;
  const std::span<const std::uint8_t> bytes(file);
  const auto key = bytes.subspan(kHeader, kKeyBlock);
  const auto signature = bytes.subspan(kHeader + kKeyBlock, kKeyBlock);
  const auto image = bytes.subspan(kHeader + 2 * kKeyBlock);
  const bool updated = host.readVersion() && host.task("SFWi", {}, 6) && sendImage(host, image) &&
                       sendPieces(host, signature) && sendPieces(host, key);
  const std::array<std::uint8_t, 2> reboot{0, 0};
  host.task("DSRT", reboot, 0);
  return updated;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_minimal_host FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  Bytes file(in ? static_cast<std::size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!in) {
    std::fprintf(stderr, "bench_minimal_host: cannot read %s\n", argv[1]);
    return 2;
  }
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) return 1;
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, kVendor, kProduct);
  if (handle == nullptr) {
    std::fprintf(stderr, "bench_minimal_host: no controller\n");
    libusb_exit(context);
    return 1;
  }
  Host host(handle);
  const bool updated = update(host, file);
  libusb_close(handle);
  libusb_exit(context);
  if (!updated) std::fprintf(stderr, "bench_minimal_host: the update failed\n");
  return updated ? 0 : 1;
}
