// Drives a ControllerModel directly the way the host's 4CC channel does: register writes in
// pieces of 8 with the block length in the first wIndex, 5-byte polls of the command
// register, reads of the DATA register with a leading byte.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "sim/controller_model.h"
#include "sim/secure_update.h"

namespace korvane::testing {

inline constexpr std::uint16_t kVersionReg = 0x06;
inline constexpr std::uint16_t kCommandReg = 0x1E;
inline constexpr std::uint16_t kDataReg = 0x1F;

class ModelHost {
 public:
  explicit ModelHost(sim::ControllerModel& model) : model_(model) {}

  sim::DeviceReply out(std::uint16_t reg, std::uint16_t wIndex, Bytes data, std::uint8_t type = 0x40,
                       std::uint8_t request = 0xFD) {
    return model_.transfer({type, request, reg, wIndex}, data);
  }

  sim::DeviceReply in(std::uint16_t reg, Bytes& buffer, std::uint16_t wIndex = 0, std::uint8_t type = 0xC0,
                      std::uint8_t request = 0xFE) {
    return model_.transfer({type, request, reg, wIndex}, buffer);
  }

  void writeBlock(std::uint16_t reg, const Bytes& block) {
    for (std::size_t at = 0; at < block.size(); at += 8) {
      const auto end = std::min(at + 8, block.size());
      out(reg, static_cast<std::uint16_t>(at == 0 ? block.size() : 0),
          Bytes(block.begin() + static_cast<std::ptrdiff_t>(at), block.begin() + static_cast<std::ptrdiff_t>(end)));
    }
  }

  std::optional<Bytes> read(std::uint16_t reg, std::uint16_t length) {
    Bytes buffer(length, 0);
    const auto reply = in(reg, buffer);
    if (reply.status != sim::TransferStatus::Ok) return std::nullopt;
    buffer.resize(reply.length);
    return buffer;
  }

  // Polls until the command register reads finished; the number of busy polls, or none
  // when it is still busy after `limit` polls.
  std::optional<unsigned> waitDone(unsigned limit = 20) {
    for (unsigned busy = 0; busy < limit; ++busy) {
      const auto reply = read(kCommandReg, 5);
      if (reply && reply->size() >= 3 && (*reply)[1] == 0 && (*reply)[2] == 0) return busy;
    }
    return std::nullopt;
  }

  // One task the way the host runs it: data, command, poll, output read (reply byte 1 on).
  Bytes task(const std::string& command, const Bytes& data, std::uint16_t outputLength) {
    if (!data.empty()) writeBlock(kDataReg, data);
    writeBlock(kCommandReg, Bytes(command.begin(), command.end()));
    waitDone();
    const auto reply = read(kDataReg, static_cast<std::uint16_t>(outputLength + 1));
    if (!reply || reply->size() < 2) return {};
    return Bytes(reply->begin() + 1, reply->end());
  }

  Bytes sfwi() { return task("SFWi", {}, 6); }
  std::uint8_t sfwd(const Bytes& data) { return task("SFWd", data, 1).at(0); }
  Bytes sfws(const Bytes& data) { return task("SFWs", data, 10); }
  void dsrt() {
    writeBlock(kDataReg, {0, 0});
    writeBlock(kCommandReg, {'D', 'S', 'R', 'T'});
    waitDone();
  }

  // The host's whole secure update of a BIN file: SFWi, the blocks (a repeated block as its
  // first 4 bytes), six signature pieces, six key pieces. The result codes in that order.
  std::vector<std::uint8_t> update(const Bytes& bin) {
    std::vector<std::uint8_t> codes{static_cast<std::uint8_t>(sfwi().at(0) & 0x0F)};
    Bytes previous(64, 0xFF);
    const Bytes firmware(bin.begin() + 772, bin.end());
    for (std::size_t at = 0; at < firmware.size(); at += 64) {
      Bytes block(firmware.begin() + static_cast<std::ptrdiff_t>(at),
                  firmware.begin() + static_cast<std::ptrdiff_t>(std::min(at + 64, firmware.size())));
      block.resize(64, 0xFF);
      const bool repeat = block == previous;
      codes.push_back(
          static_cast<std::uint8_t>(sfwd(repeat ? Bytes(previous.begin(), previous.begin() + 4) : block) & 0x0F));
      if (!repeat) previous = block;
    }
    for (std::size_t offset : {388u, 4u}) {
      for (std::size_t piece = 0; piece < 6; ++piece) {
        const auto start = bin.begin() + static_cast<std::ptrdiff_t>(offset + piece * 64);
        codes.push_back(static_cast<std::uint8_t>(sfws(Bytes(start, start + 64)).at(0) & 0x0F));
      }
    }
    return codes;
  }

 private:
  sim::ControllerModel& model_;
};

}  // namespace korvane::testing
