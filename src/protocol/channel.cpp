#include "protocol/channel.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "protocol/link_log.h"
#include "protocol/timing.h"

namespace korvane {
namespace {

constexpr std::uint16_t kPollLength = 5;
// A poll reply needs bytes 1 and 2, a task reply its status byte 1: a reply without them
// carries no answer and must not read as "finished" or as result 0.
constexpr std::size_t kPollBytesNeeded = 3;
constexpr std::size_t kStatusBytesNeeded = 2;

// The loss a failed transfer means for the exchange: a controller that left or went silent
// ends it; any other failure is left to the reply to show.
ReplyLoss lossOf(const TransferOutcome& outcome) {
  if (outcome.ok) return ReplyLoss::none;
  if (outcome.failure == TransferFailure::gone) return ReplyLoss::gone;
  if (outcome.failure == TransferFailure::timedOut) return ReplyLoss::timedOut;
  return ReplyLoss::none;
}

// One register write: pieces of at most 8 bytes, the block length in wIndex of the first.
// Each piece is a view of the caller's block. Stops early only when the controller has
// left or gone silent: a stop never splits a block, which the controller joins in order.
ReplyLoss writeBlock(const ControllerLink& link, std::uint16_t address, ByteView block) {
  const auto total = static_cast<std::uint16_t>(block.size());
  for (std::size_t offset = 0; offset < block.size(); offset += kMaxPieceLength) {
    const auto length = std::min(kMaxPieceLength, block.size() - offset);
    const ControlSetup setup{kRegisterWriteRequestType, kRegisterWriteRequest, address,
                             static_cast<std::uint16_t>(offset == 0 ? total : 0)};
    if (const auto loss = lossOf(link.controlOut(setup, block.subspan(offset, length))); loss != ReplyLoss::none) {
      return loss;
    }
  }
  return ReplyLoss::none;
}

// One poll of the command register: finished, busy (none), or the loss that ends the wait.
std::optional<ReplyLoss> pollOnce(const ControllerLink& link, std::uint16_t address) {
  std::array<std::uint8_t, kPollLength> reply{};
  const auto outcome = link.controlIn({kRegisterReadRequestType, kRegisterReadRequest, address, 0}, reply);
  if (outcome.ok && outcome.transferred >= kPollBytesNeeded && reply[1] == 0 && reply[2] == 0) {
    return ReplyLoss::none;
  }
  if (const auto loss = lossOf(outcome); loss != ReplyLoss::none) return loss;
  return std::nullopt;
}

std::uint16_t commandRegisterForInterface(unsigned interface) {
  if (interface == 1) return 0x08;
  if (interface == 2) return 0x10;
  return kCommandRegister;
}

// The DATA register; prints the not-available line (labelled for the link) when there is none.
std::uint16_t dataRegister(const ControllerLink& link, unsigned interface_number, bool extData) {
  if (extData) {
    if (interface_number == 1) return 0x13;
    if (interface_number == 2) return 0x12;
  } else {
    if (interface_number == 1) return 0x09;
    if (interface_number == 2) return 0x11;
    if (interface_number == 3) return kDataRegister;
  }
  consoleLine(link, "DATA" + std::to_string(interface_number) + " not available, providing DATA1");
  return extData ? 0x13 : 0x09;
}

std::optional<ByteView> viewOf(const std::optional<Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  return ByteView(*bytes);
}

// The next register block of a task, unless the exchange already ended or the run must
// stop at once (which it does between blocks, never inside one).
ReplyLoss nextBlock(const ControllerLink& link, ReplyLoss sofar, std::uint16_t address, ByteView block) {
  if (sofar != ReplyLoss::none || block.empty()) return sofar;
  if (stopAtOnce(link.runControl())) return ReplyLoss::stopped;
  return writeBlock(link, address, block);
}

}  // namespace

unsigned data_register_for_interface(unsigned interface_number, const std::optional<Bytes>& ext_data) {
  return dataRegister(ControllerLink{}, interface_number, ext_data.has_value());
}

ReplyLoss write_4cc_checked(const ControllerLink& link, std::string_view command, std::optional<ByteView> data,
                            unsigned interface_number, std::optional<ByteView> ext_data) {
  const bool extended = ext_data.has_value();
  ReplyLoss loss = ReplyLoss::none;
  if (ext_data) loss = nextBlock(link, loss, dataRegister(link, interface_number, extended), *ext_data);
  if (data) loss = nextBlock(link, loss, dataRegister(link, interface_number, extended), *data);
  const ByteView text(reinterpret_cast<const std::uint8_t*>(command.data()), command.size());
  loss = nextBlock(link, loss, kCommandRegister, text);
  noteLoss(link.runControl(), loss);
  return loss;
}

void write_4cc(const ControllerLink& link, std::string_view command, std::optional<ByteView> data,
               unsigned interface_number, std::optional<ByteView> ext_data) {
  static_cast<void>(write_4cc_checked(link, command, data, interface_number, ext_data));
}

ReplyLoss wait_for_command_checked(const ControllerLink& link, unsigned max_retries, double delay_between_retries,
                                   unsigned interface) {
  const auto address = commandRegisterForInterface(interface);
  unsigned attempts = 0;
  while (true) {
    if (stopAtOnce(link.runControl())) return ReplyLoss::stopped;
    if (const auto outcome = pollOnce(link, address)) {
      noteLoss(link.runControl(), *outcome);
      return *outcome;
    }
    sleepSeconds(delay_between_retries);
    ++attempts;
    if (attempts >= max_retries) break;
  }
  consoleLine(link, "wait_for_command is taking too long");
  noteLoss(link.runControl(), ReplyLoss::gaveUp);
  return ReplyLoss::gaveUp;
}

void wait_for_command(const ControllerLink& link, unsigned max_retries, double delay_between_retries,
                      unsigned interface) {
  static_cast<void>(wait_for_command_checked(link, max_retries, delay_between_retries, interface));
}

ReplyLoss read_data_checked(const ControllerLink& link, std::span<std::uint8_t> reply, unsigned interface,
                            bool ext_data) {
  const auto address = dataRegister(link, interface, ext_data);
  if (reply.empty() || reply.size() > std::numeric_limits<std::uint16_t>::max()) return ReplyLoss::unreadable;
  if (stopAtOnce(link.runControl())) return ReplyLoss::stopped;
  std::fill(reply.begin(), reply.end(), std::uint8_t{0});
  const auto outcome = link.controlIn({kRegisterReadRequestType, kRegisterReadRequest, address, 0}, reply);
  ReplyLoss loss = ReplyLoss::none;
  if (!outcome.ok) {
    loss = lossOf(outcome) == ReplyLoss::none ? ReplyLoss::unreadable : lossOf(outcome);
  } else if (reply.size() > 1 && outcome.transferred < kStatusBytesNeeded) {
    loss = ReplyLoss::unreadable;
  }
  noteLoss(link.runControl(), loss);
  return loss;
}

bool read_data(const ControllerLink& link, std::span<std::uint8_t> reply, unsigned interface, bool ext_data) {
  return read_data_checked(link, reply, interface, ext_data) == ReplyLoss::none;
}

// The forms on the default link.

void write_4cc(std::string_view command, const std::optional<Bytes>& data, unsigned interface_number,
               const std::optional<Bytes>& ext_data) {
  write_4cc(ControllerLink{}, command, viewOf(data), interface_number, viewOf(ext_data));
}

void wait_for_command(unsigned max_retries, double delay_between_retries, unsigned interface) {
  wait_for_command(ControllerLink{}, max_retries, delay_between_retries, interface);
}

std::optional<Bytes> read_data(unsigned num_bytes_to_read, unsigned interface, const std::optional<Bytes>& ext_data) {
  if (num_bytes_to_read >= std::numeric_limits<std::uint16_t>::max()) {
    static_cast<void>(data_register_for_interface(interface, ext_data));
    return std::nullopt;
  }
  Bytes reply(num_bytes_to_read + 1, 0);
  if (!read_data(ControllerLink{}, reply, interface, ext_data.has_value())) return std::nullopt;
  return reply;
}

}  // namespace korvane
