// A recording controller that answers the 4CC tasks from a script: DATA-register reads are
// answered per command from a queue of replies (all zeros, i.e. success, once the queue is
// empty), and polls of the command register answer "finished" unless told to stay busy.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "support/recording_backend.h"

namespace korvane::testing {

// One command as the controller received it: its 4CC text and the data written before it.
struct SentCommand {
  std::string command;
  Bytes data;
  bool operator==(const SentCommand&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SentCommand& c) {
  return out << c.command << "(" << c.data.size() << " bytes)";
}

// Joins the register writes of a recording into the commands they carried.
inline std::vector<SentCommand> sentCommands(const std::vector<RecordedTransfer>& transfers) {
  std::vector<SentCommand> commands;
  Bytes pending;
  for (const auto& t : transfers) {
    if (t.isIn()) continue;
    if (t.setup.wValue == 0x1E) {
      commands.push_back({std::string(t.data.begin(), t.data.end()), pending});
      pending.clear();
    } else {
      if (t.setup.wIndex != 0) pending.clear();  // first piece of a new block
      pending.insert(pending.end(), t.data.begin(), t.data.end());
    }
  }
  return commands;
}

class ScriptedController {
 public:
  ScriptedController() {
    controller_.device().setResponder([this](const ControlSetup& setup, const Bytes& sent, std::size_t length) {
      return answer(setup, sent, length);
    });
  }

  // The next DATA reads after `command` get these replies, in order.
  void queueReplies(const std::string& command, std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    for (auto& r : replies) replies_[command].push_back(std::move(r));
  }
  // A reply with this status byte after the leading byte, padded with zeros to `length`.
  static Reply status(std::uint8_t statusByte, std::size_t length) {
    Bytes bytes(length, 0);
    bytes[1] = statusByte;
    return Reply::with(bytes);
  }
  // Every poll after `command` answers busy.
  void neverFinish(const std::string& command) {
    std::lock_guard lock(mutex_);
    busyCommands_.push_back(command);
  }

  // The polls after `command` answer busy `polls` times, then finished.
  void finishAfterPolls(const std::string& command, unsigned polls) {
    std::lock_guard lock(mutex_);
    busyPolls_[command] = polls;
  }

  RecordingDevice& device() { return controller_.device(); }
  std::vector<SentCommand> commands() { return sentCommands(device().transfers()); }
  std::vector<std::string> commandNames() {
    std::vector<std::string> names;
    for (const auto& c : commands()) names.push_back(c.command);
    return names;
  }

 private:
  Reply answer(const ControlSetup& setup, const Bytes& sent, std::size_t length) {
    std::lock_guard lock(mutex_);
    if ((setup.bmRequestType & kIn) == 0) {
      if (setup.wValue == 0x1E) lastCommand_.assign(sent.begin(), sent.end());
      return Reply{};
    }
    if (setup.wValue == 0x1E) {
      bool busy = std::find(busyCommands_.begin(), busyCommands_.end(), lastCommand_) != busyCommands_.end();
      if (auto left = busyPolls_.find(lastCommand_); left != busyPolls_.end() && left->second > 0) {
        --left->second;
        busy = true;
      }
      return busy ? Reply::with({0, 'C', 'M', 'D', 0}) : Reply::with(Bytes(length, 0));
    }
    auto& queue = replies_[lastCommand_];
    if (queue.empty()) return Reply::with(Bytes(length, 0));
    Reply reply = queue.front();
    queue.pop_front();
    return reply;
  }

  RecordingController controller_;
  std::mutex mutex_;
  std::string lastCommand_;
  std::map<std::string, std::deque<Reply>> replies_;
  std::vector<std::string> busyCommands_;
  std::map<std::string, unsigned> busyPolls_;
};

}  // namespace korvane::testing
