// The 4CC command channel: command and DATA registers of the controller reached with
// vendor control transfers (writes 0x40/0xFD in pieces of at most 8 bytes, reads 0xC0/0xFE
// with a leading reply byte). Each function takes the ControllerLink to use; the forms
// without one use the default link, global_driver read afresh before each transfer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "protocol/controller_link.h"
#include "protocol/registers.h"
#include "protocol/run_control.h"
#include "usb/bytes.h"

namespace korvane {

using ByteView = std::span<const std::uint8_t>;

// Writes ext_data (if any), then data (if any) to the DATA register, then the command text
// to the command register 0x1E. Does not wait; reports no failure. The bytes go to the wire
// straight from the caller's buffers.
void write_4cc(const ControllerLink& link, std::string_view command, std::optional<ByteView> data = std::nullopt,
               unsigned interface_number = 3, std::optional<ByteView> ext_data = std::nullopt);
void write_4cc(std::string_view command, const std::optional<Bytes>& data = std::nullopt, unsigned interface_number = 3,
               const std::optional<Bytes>& ext_data = std::nullopt);

// Polls the interface's command register (5-byte reads) until bytes 1 and 2 read zero or
// max_retries attempts have been made, sleeping between attempts.
void wait_for_command(const ControllerLink& link, unsigned max_retries, double delay_between_retries,
                      unsigned interface);
void wait_for_command(unsigned max_retries, double delay_between_retries, unsigned interface);

// The same three steps, telling how the exchange lost its reply (ReplyLoss::none: it did
// not). Every one reports its loss to the calling thread's run (protocol/run_control.h).
//  - write_4cc_checked stops at the first piece whose transfer finds the controller gone
//    or silent, and before any piece once the run is asked to stop; other failed pieces are
//    ignored as in write_4cc.
//  - wait_for_command_checked ends at once when a poll finds the controller gone or silent
//    or the run stopping; a poll that reads busy (or fails otherwise) keeps the cadence,
//    and running out of attempts prints the usual line and gives gaveUp: no reply.
//  - read_data_checked gives unreadable for a failed or too short reply.
ReplyLoss write_4cc_checked(const ControllerLink& link, std::string_view command, std::optional<ByteView> data,
                            unsigned interface_number, std::optional<ByteView> ext_data = std::nullopt);
ReplyLoss wait_for_command_checked(const ControllerLink& link, unsigned max_retries, double delay_between_retries,
                                   unsigned interface);
// Reads reply.size() bytes (N + 1 for N register bytes) into `reply`.
ReplyLoss read_data_checked(const ControllerLink& link, std::span<std::uint8_t> reply, unsigned interface,
                            bool ext_data = false);

unsigned data_register_for_interface(unsigned interface_number, const std::optional<Bytes>& ext_data);

// Reads reply.size() bytes (N + 1 for N register bytes) from the DATA register into
// `reply`; false when the read fails or carries no status byte.
bool read_data(const ControllerLink& link, std::span<std::uint8_t> reply, unsigned interface, bool ext_data = false);
// The N + 1 reply bytes of a read of N bytes from the DATA register, or no value.
std::optional<Bytes> read_data(unsigned num_bytes_to_read, unsigned interface,
                               const std::optional<Bytes>& ext_data = std::nullopt);

}  // namespace korvane
