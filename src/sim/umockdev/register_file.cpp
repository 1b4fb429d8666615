/*
 * Keeps a map of registers keyed by wValue and answers control transfers against it. Every
 * transfer records its setup first, failed ones included. A fault set by failNext is used up by
 * the next transfer of any kind. A limit set by shortenNext is used up only by the next register
 * read.
 */
#include "sim/umockdev/register_file.h"

#include <algorithm>
#include <utility>

#include "protocol/registers.h"

namespace korvane::sim {

DeviceReply RegisterFile::transfer(const ControlSetup& setup, std::span<std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  setups_.push_back(setup);
  // The stored failure is taken and cleared before any register is touched, so the failing
  // transfer has no other effect.
  if (failure_) return {*std::exchange(failure_, std::nullopt), 0};
  if (setup.bmRequestType == kRegisterWriteRequestType && setup.bRequest == kRegisterWriteRequest) {
    registers_[setup.wValue] = Bytes(data.begin(), data.end());
    return {TransferStatus::Ok, data.size()};
  }
  if (setup.bmRequestType == kRegisterReadRequestType && setup.bRequest == kRegisterReadRequest) {
    // operator[] creates an empty entry, so reading an unset register answers one byte, 0, and
    // leaves that register in the map.
    const auto& value = registers_[setup.wValue];
    Bytes reply{static_cast<std::uint8_t>(value.size())};
    reply.insert(reply.end(), value.begin(), value.end());
    auto length = std::min(reply.size(), data.size());
    // Example: a 5-byte register gives a 6-byte reply. With a 64-byte buffer and shortenNext(3),
    // the reply is cut to 3 bytes.
    if (shortLength_) length = std::min(length, *std::exchange(shortLength_, std::nullopt));
    std::copy_n(reply.begin(), length, data.begin());
    return {TransferStatus::Ok, length};
  }
  return {TransferStatus::Stall, 0};  // a request this device does not know
}

void RegisterFile::set(std::uint16_t address, Bytes bytes) {
  std::lock_guard lock(mutex_);
  registers_[address] = std::move(bytes);
}

Bytes RegisterFile::get(std::uint16_t address) const {
  std::lock_guard lock(mutex_);
  const auto found = registers_.find(address);
  return found == registers_.end() ? Bytes{} : found->second;
}

void RegisterFile::failNext(TransferStatus status) {
  std::lock_guard lock(mutex_);
  failure_ = status;
}

void RegisterFile::shortenNext(std::size_t length) {
  std::lock_guard lock(mutex_);
  shortLength_ = length;
}

std::vector<ControlSetup> RegisterFile::setups() const {
  std::lock_guard lock(mutex_);
  return setups_;
}

}  // namespace korvane::sim
