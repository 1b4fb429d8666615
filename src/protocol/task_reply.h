// Decoding of the SFW tasks' replies. A reply is what read_data returned: a leading byte,
// then the task's output from byte 1 on.
#pragma once

#include "protocol/tasks.h"
#include "usb/bytes.h"

namespace korvane {

TaskResult decodeSfwiReply(const Bytes& reply);
TaskResult decodeSfwdReply(const Bytes& reply);
TaskResult decodeSfwsReply(const Bytes& reply);

}  // namespace korvane
