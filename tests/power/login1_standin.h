// Plays systemd-logind's Manager.Inhibit on a private bus: records each request and hands
// out one end of a pipe, keeping the other, so a test can see when the holder closes it.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane::testing {

struct InhibitRequest {
  std::string what;
  std::string who;
  std::string why;
  std::string mode;
};

class Login1StandIn {
 public:
  enum class Answer { Grant, Refuse };

  Login1StandIn(const std::string& busAddress, Answer answer);
  ~Login1StandIn();
  Login1StandIn(const Login1StandIn&) = delete;
  Login1StandIn& operator=(const Login1StandIn&) = delete;

  // Empty once the stand-in owns org.freedesktop.login1 and serves it.
  [[nodiscard]] const std::string& failure() const { return failure_; }

  [[nodiscard]] std::vector<InhibitRequest> requests() const;

  // True when every copy of the last descriptor handed out has been closed (our end of
  // the pipe sees the hang-up), waiting at most `within` for it.
  [[nodiscard]] bool lastHoldReleased(std::chrono::milliseconds within) const;

 private:
  static int onMethodCall(sd_bus_message* message, void* self, sd_bus_error* error);
  int inhibit(sd_bus_message* message);
  void serve();

  Answer answer_;
  std::string failure_;
  sd_bus* bus_ = nullptr;
  sd_bus_slot* slot_ = nullptr;
  int wake_[2] = {-1, -1};
  std::thread server_;

  mutable std::mutex mutex_;
  std::vector<InhibitRequest> requests_;
  int heldEnd_ = -1;
};

}  // namespace korvane::testing
