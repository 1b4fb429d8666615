// Follows an update run through its protocol lines (the same lines the protocol log gets,
// fixed texts) to tell where it stands and, when it fails, why: the step and task it was at,
// and whether the controller refused a task with a result code or gave no reply.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cli/failure.h"

namespace korvane::cli {

class UpdateTrace {
 public:
  // Takes one console line of the run.
  void observe(std::string_view line);

  // The step the run is at ("write", "sign", "reboot") and the task it sent last.
  std::string step() const;
  std::optional<std::string> task() const;

  // The failure the lines describe, with `message` for people. Without a failure line the
  // code is `failed`.
  Failure failure(std::string message) const;

 private:
  void at(const char* step, const char* task);
  void refused(std::string task, std::optional<unsigned> result);
  void noReply(std::string task);

  mutable std::mutex mutex_;
  std::string step_ = steps::kWrite;
  std::optional<std::string> task_;
  std::optional<Failure> failure_;
};

// The raw value of a result the protocol log names: "0x7" or an SFWd case name such as
// "FAIL_TOO_MUCH_DATA". No value for anything else.
std::optional<unsigned> loggedResultValue(std::string_view text);

}  // namespace korvane::cli
