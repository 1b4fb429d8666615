/*
 * Turns SFW task replies into named fields: each result is the low four bits of byte 1, and byte 3
 * holds the key flags.
 */
#include "protocol/task_reply.h"

namespace korvane {
namespace {

// Byte i of the reply; read_data always hands over the full length, so 0 is only a guard.
unsigned byteAt(ReplyView reply, std::size_t i) { return i < reply.size() ? reply[i] : 0U; }

unsigned bit(unsigned value, unsigned position) { return (value >> position) & 1U; }

// The key flags of byte 3, shared by SFWi and SFWs.
void insertKeyFlags(TaskResult& result, unsigned flags) {
  result["overlay_present"] = bit(flags, 0);
  result["prod_key_present"] = bit(flags, 1);
  result["engr_key_present"] = bit(flags, 2);
  // new_flash_region is bits 0-1 and overlaps the single-bit flags: flags 0x05 give overlay 1,
  // prod 0, engr 1 and new_flash_region 1.
  result["new_flash_region"] = flags & 0x03U;
}

}  // namespace

TaskResult decodeSfwi(ReplyView reply) {
  TaskResult result;
  result["result"] = byteAt(reply, 1) & 0x0FU;
  insertKeyFlags(result, byteAt(reply, 3));
  return result;
}

unsigned sfwdStatusResult(ReplyView reply) { return byteAt(reply, 1) & 0x0FU; }

TaskResult decodeSfwd(ReplyView reply) {
  const unsigned status = byteAt(reply, 1);
  // more_data_expected is 1 for any nonzero status byte, even when its result bits are 0, as with
  // status 0x10.
  return TaskResult{{"result", status & 0x0FU}, {"more_data_expected", status != 0 ? 1U : 0U}};
}

TaskResult decodeSfws(ReplyView reply) {
  const unsigned status = byteAt(reply, 1);
  const unsigned flags = byteAt(reply, 3);
  TaskResult result;
  result["result"] = status & 0x0FU;
  // Unlike SFWd, SFWs takes more_data_expected from bit 7 alone.
  result["more_data_expected"] = bit(status, 7);
  result["signature_data_block"] = byteAt(reply, 2);
  insertKeyFlags(result, flags);
  // hash_match is bits 0-2 of the same flags byte: 5 for flags 0x05.
  result["hash_match"] = flags & 0x07U;
  return result;
}

TaskResult decodeSfwiReply(const Bytes& reply) { return decodeSfwi(reply); }
TaskResult decodeSfwdReply(const Bytes& reply) { return decodeSfwd(reply); }
TaskResult decodeSfwsReply(const Bytes& reply) { return decodeSfws(reply); }

}  // namespace korvane
