// Decoding of the SFW tasks' replies. A reply is what read_data returned: a leading byte,
// then the task's output from byte 1 on.
#pragma once

#include <cstdint>
#include <span>

#include "protocol/tasks.h"

namespace korvane {

using ReplyView = std::span<const std::uint8_t>;

TaskResult decodeSfwiReply(const Bytes& reply);
TaskResult decodeSfwdReply(const Bytes& reply);
TaskResult decodeSfwsReply(const Bytes& reply);

// The same, on a view of the reply (the task functions read into a buffer of their own).
TaskResult decodeSfwi(ReplyView reply);
TaskResult decodeSfwd(ReplyView reply);
TaskResult decodeSfws(ReplyView reply);

// SFWd's "result" alone: the low four bits of its status byte.
unsigned sfwdStatusResult(ReplyView reply);

}  // namespace korvane
