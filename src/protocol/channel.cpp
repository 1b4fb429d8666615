#include "protocol/channel.h"

#include <algorithm>
#include <limits>
#include <string>

#include "log/console.h"
#include "protocol/timing.h"
#include "usb/driver.h"

namespace korvane {
namespace {

constexpr std::uint16_t kPollLength = 5;
// A poll reply needs bytes 1 and 2, a task reply its status byte 1: a reply without them
// carries no answer and must not read as "finished" or as result 0.
constexpr std::size_t kPollBytesNeeded = 3;
constexpr std::size_t kStatusBytesNeeded = 2;

// One register write: pieces of at most 8 bytes, the block length in wIndex of the first.
void writeBlock(std::uint16_t address, const Bytes& block) {
  const auto total = static_cast<std::uint32_t>(block.size());
  for (std::size_t offset = 0; offset < block.size(); offset += kMaxPieceLength) {
    const auto driver = global_driver.load();
    if (!driver) continue;
    const auto end = std::min(offset + kMaxPieceLength, block.size());
    const Bytes piece(block.begin() + static_cast<std::ptrdiff_t>(offset), block.begin() + static_cast<std::ptrdiff_t>(end));
    driver->usb_write(kRegisterWriteRequestType, kRegisterWriteRequest, address, offset == 0 ? total : 0, piece);
  }
}

std::uint16_t commandRegisterForInterface(unsigned interface) {
  if (interface == 1) return 0x08;
  if (interface == 2) return 0x10;
  return kCommandRegister;
}

}  // namespace

unsigned data_register_for_interface(unsigned interface_number, const std::optional<Bytes>& ext_data) {
  if (ext_data) {
    if (interface_number == 1) return 0x13;
    if (interface_number == 2) return 0x12;
  } else {
    if (interface_number == 1) return 0x09;
    if (interface_number == 2) return 0x11;
    if (interface_number == 3) return kDataRegister;
  }
  consoleLine("DATA" + std::to_string(interface_number) + " not available, providing DATA1");
  return ext_data ? 0x13 : 0x09;
}

void write_4cc(std::string_view command, const std::optional<Bytes>& data, unsigned interface_number,
               const std::optional<Bytes>& ext_data) {
  if (ext_data) {
    const auto address = data_register_for_interface(interface_number, ext_data);
    if (global_driver.load() && !ext_data->empty()) writeBlock(static_cast<std::uint16_t>(address), *ext_data);
  }
  if (data) {
    const auto address = data_register_for_interface(interface_number, ext_data);
    if (global_driver.load() && !data->empty()) writeBlock(static_cast<std::uint16_t>(address), *data);
  }
  const Bytes text(command.begin(), command.end());
  if (global_driver.load() && !text.empty()) writeBlock(kCommandRegister, text);
}

void wait_for_command(unsigned max_retries, double delay_between_retries, unsigned interface) {
  const auto address = commandRegisterForInterface(interface);
  unsigned attempts = 0;
  while (true) {
    const auto driver = global_driver.load();
    if (driver) {
      const auto reply =
          driver->usb_read_reply(kRegisterReadRequestType, kRegisterReadRequest, address, 0, kPollLength);
      if (reply && reply->received >= kPollBytesNeeded && reply->bytes[1] == 0 && reply->bytes[2] == 0) return;
    }
    sleepSeconds(delay_between_retries);
    ++attempts;
    if (attempts >= max_retries) break;
  }
  consoleLine("wait_for_command is taking too long");
}

std::optional<Bytes> read_data(unsigned num_bytes_to_read, unsigned interface, const std::optional<Bytes>& ext_data) {
  const auto address = data_register_for_interface(interface, ext_data);
  if (num_bytes_to_read >= std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  const auto driver = global_driver.load();
  if (!driver) return std::nullopt;
  const auto length = static_cast<std::uint16_t>(num_bytes_to_read + 1);
  auto reply = driver->usb_read_reply(kRegisterReadRequestType, kRegisterReadRequest,
                                      static_cast<std::uint16_t>(address), 0, length);
  if (!reply) return std::nullopt;
  if (num_bytes_to_read > 0 && reply->received < kStatusBytesNeeded) return std::nullopt;
  return std::move(reply->bytes);
}

}  // namespace korvane
