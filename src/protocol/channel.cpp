#include "protocol/channel.h"

#include <algorithm>
#include <limits>
#include <string>

#include "log/console.h"
#include "protocol/run_control.h"
#include "protocol/timing.h"
#include "usb/driver.h"

namespace korvane {
namespace {

constexpr std::uint16_t kPollLength = 5;
// A poll reply needs bytes 1 and 2, a task reply its status byte 1: a reply without them
// carries no answer and must not read as "finished" or as result 0.
constexpr std::size_t kPollBytesNeeded = 3;
constexpr std::size_t kStatusBytesNeeded = 2;

// The loss a failed transfer means for the exchange: a controller that left or went silent
// ends it; any other failure is left to the reply to show, as it always was.
ReplyLoss lossOf(TransferFailure failure) {
  if (failure == TransferFailure::gone) return ReplyLoss::gone;
  if (failure == TransferFailure::timedOut) return ReplyLoss::timedOut;
  return ReplyLoss::none;
}

// One register write: pieces of at most 8 bytes, the block length in wIndex of the first.
// Stops early only when the controller has left or gone silent, or the run is stopping.
ReplyLoss writeBlock(std::uint16_t address, const Bytes& block) {
  const auto total = static_cast<std::uint16_t>(block.size());
  for (std::size_t offset = 0; offset < block.size(); offset += kMaxPieceLength) {
    if (runStopRequested()) return ReplyLoss::stopped;
    const auto driver = global_driver.load();
    if (!driver) continue;
    const auto end = std::min(offset + kMaxPieceLength, block.size());
    const Bytes piece(block.begin() + static_cast<std::ptrdiff_t>(offset), block.begin() + static_cast<std::ptrdiff_t>(end));
    const auto failure = driver->usb_write_attempt(kRegisterWriteRequestType, kRegisterWriteRequest, address,
                                                   offset == 0 ? total : std::uint16_t{0}, piece);
    if (const auto loss = lossOf(failure); loss != ReplyLoss::none) return loss;
  }
  return ReplyLoss::none;
}

// One poll of the command register: finished, busy (none), or the loss that ends the wait.
std::optional<ReplyLoss> pollOnce(std::uint16_t address) {
  const auto driver = global_driver.load();
  if (!driver) return std::nullopt;
  const auto attempt = driver->usb_read_attempt(kRegisterReadRequestType, kRegisterReadRequest, address, 0, kPollLength);
  const auto& reply = attempt.reply;
  if (reply && reply->received >= kPollBytesNeeded && reply->bytes[1] == 0 && reply->bytes[2] == 0) {
    return ReplyLoss::none;
  }
  if (const auto loss = lossOf(attempt.failure); loss != ReplyLoss::none) return loss;
  return std::nullopt;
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

ReplyLoss write_4cc_checked(std::string_view command, const std::optional<Bytes>& data, unsigned interface_number,
                            const std::optional<Bytes>& ext_data) {
  ReplyLoss loss = ReplyLoss::none;
  if (ext_data) {
    const auto address = data_register_for_interface(interface_number, ext_data);
    if (global_driver.load() && !ext_data->empty()) loss = writeBlock(static_cast<std::uint16_t>(address), *ext_data);
  }
  if (data && loss == ReplyLoss::none) {
    const auto address = data_register_for_interface(interface_number, ext_data);
    if (global_driver.load() && !data->empty()) loss = writeBlock(static_cast<std::uint16_t>(address), *data);
  }
  const Bytes text(command.begin(), command.end());
  if (global_driver.load() && !text.empty() && loss == ReplyLoss::none) loss = writeBlock(kCommandRegister, text);
  noteReplyLoss(loss);
  return loss;
}

void write_4cc(std::string_view command, const std::optional<Bytes>& data, unsigned interface_number,
               const std::optional<Bytes>& ext_data) {
  static_cast<void>(write_4cc_checked(command, data, interface_number, ext_data));
}

ReplyLoss wait_for_command_checked(unsigned max_retries, double delay_between_retries, unsigned interface) {
  const auto address = commandRegisterForInterface(interface);
  unsigned attempts = 0;
  while (true) {
    if (runStopRequested()) return ReplyLoss::stopped;
    if (const auto outcome = pollOnce(address)) {
      noteReplyLoss(*outcome);
      return *outcome;
    }
    sleepSeconds(delay_between_retries);
    ++attempts;
    if (attempts >= max_retries) break;
  }
  consoleLine("wait_for_command is taking too long");
  noteReplyLoss(ReplyLoss::gaveUp);
  return ReplyLoss::gaveUp;
}

void wait_for_command(unsigned max_retries, double delay_between_retries, unsigned interface) {
  static_cast<void>(wait_for_command_checked(max_retries, delay_between_retries, interface));
}

DataRead read_data_checked(unsigned num_bytes_to_read, unsigned interface, const std::optional<Bytes>& ext_data) {
  const auto address = data_register_for_interface(interface, ext_data);
  if (num_bytes_to_read >= std::numeric_limits<std::uint16_t>::max()) return {std::nullopt, ReplyLoss::unreadable};
  if (runStopRequested()) return {std::nullopt, ReplyLoss::stopped};
  const auto driver = global_driver.load();
  if (!driver) return {std::nullopt, ReplyLoss::unreadable};
  const auto length = static_cast<std::uint16_t>(num_bytes_to_read + 1);
  auto attempt = driver->usb_read_attempt(kRegisterReadRequestType, kRegisterReadRequest,
                                          static_cast<std::uint16_t>(address), 0, length);
  ReplyLoss loss = ReplyLoss::none;
  if (!attempt.reply) {
    loss = lossOf(attempt.failure) == ReplyLoss::none ? ReplyLoss::unreadable : lossOf(attempt.failure);
  } else if (num_bytes_to_read > 0 && attempt.reply->received < kStatusBytesNeeded) {
    loss = ReplyLoss::unreadable;
  }
  noteReplyLoss(loss);
  if (loss != ReplyLoss::none) return {std::nullopt, loss};
  return {std::move(attempt.reply->bytes), ReplyLoss::none};
}

std::optional<Bytes> read_data(unsigned num_bytes_to_read, unsigned interface, const std::optional<Bytes>& ext_data) {
  return read_data_checked(num_bytes_to_read, interface, ext_data).bytes;
}

}  // namespace korvane
