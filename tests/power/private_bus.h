// A dbus-daemon of the test's own, on a socket in a temporary folder, ended with the test.
#pragma once

#include <sys/types.h>

#include <string>

namespace korvane::testing {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Empty when no dbus-daemon could be started; failure() says why.
  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] const std::string& failure() const { return failure_; }

 private:
  void start();

  std::string folder_;
  std::string address_;
  std::string failure_;
  pid_t pid_ = -1;
};

}  // namespace korvane::testing
