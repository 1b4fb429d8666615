#include "power/login1_standin.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane::testing {
namespace {

constexpr const char* login1Name = "org.freedesktop.login1";
constexpr const char* login1Path = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";

// Each step runs only if the previous one succeeded; the first negative errno-style result is
// returned. The bus-client flag makes the connection register with the bus, which requesting a
// name needs.
int connectTo(const std::string& address, sd_bus** bus) {
  int result = sd_bus_new(bus);
  if (result >= 0) result = sd_bus_set_address(*bus, address.c_str());
  if (result >= 0) result = sd_bus_set_bus_client(*bus, 1);
  if (result >= 0) result = sd_bus_start(*bus);
  return result;
}

}  // namespace

Login1StandIn::Login1StandIn(const std::string& busAddress, Answer answer) : answer_(answer) {
  int result = connectTo(busAddress, &bus_);
  if (result >= 0) result = sd_bus_request_name(bus_, login1Name, 0);
  if (result >= 0) result = sd_bus_add_object(bus_, &slot_, login1Path, &onMethodCall, this);
  // pipe2 reports failure through errno, turned negative here to match the sd-bus results.
  if (result >= 0 && pipe2(wake_, O_CLOEXEC) != 0) result = -errno;
  if (result < 0) {
    // sd-bus results are negative errno values, hence strerror(-result). No server thread starts,
    // so the destructor skips the join.
    failure_ = std::string("login1 stand-in: ") + std::strerror(-result);
    return;
  }
  server_ = std::thread([this] { serve(); });
}

// One byte on the wake pipe ends serve's poll; the thread is joined before the slot and bus are
// released, so it never touches a freed bus.
Login1StandIn::~Login1StandIn() {
  if (server_.joinable()) {
    const char stop = 1;
    (void)!write(wake_[1], &stop, 1);
    server_.join();
  }
  sd_bus_slot_unref(slot_);
  sd_bus_flush_close_unref(bus_);
  for (const int fd : {wake_[0], wake_[1], heldEnd_}) {
    if (fd >= 0) close(fd);
  }
}

// Copied under the mutex because the server thread appends to requests_ while tests read.
std::vector<InhibitRequest> Login1StandIn::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool Login1StandIn::lastHoldReleased(std::chrono::milliseconds within) const {
  std::lock_guard lock(mutex_);
  // Nothing has been granted yet, so there is no hold to release.
  if (heldEnd_ < 0) return false;
  pollfd end{heldEnd_, POLLIN, 0};
  // A pipe's read end reports POLLHUP once every write end is closed. The mutex stays held while
  // polling, so an Inhibit call arriving meanwhile waits.
  return poll(&end, 1, static_cast<int>(within.count())) > 0 && (end.revents & POLLHUP) != 0;
}

int Login1StandIn::onMethodCall(sd_bus_message* message, void* self, sd_bus_error*) {
  // Other calls return 0, leaving them unhandled by this callback.
  if (sd_bus_message_is_method_call(message, managerInterface, "Inhibit") <= 0) return 0;
  return static_cast<Login1StandIn*>(self)->inhibit(message);
}

int Login1StandIn::inhibit(sd_bus_message* message) {
  const char* fields[4] = {};
  // Four strings in the order what, who, why, mode, matching InhibitRequest.
  const int read = sd_bus_message_read(message, "ssss", &fields[0], &fields[1], &fields[2], &fields[3]);
  if (read < 0) return read;
  std::lock_guard lock(mutex_);
  // Refused requests are recorded too, before the answer is chosen.
  requests_.push_back({fields[0], fields[1], fields[2], fields[3]});
  if (answer_ == Answer::Refuse) {
    return sd_bus_reply_method_errorf(message, SD_BUS_ERROR_ACCESS_DENIED, "Permission denied");
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -errno;
  // A new grant replaces the kept read end, so only the latest hold can be watched.
  if (heldEnd_ >= 0) close(heldEnd_);
  heldEnd_ = ends[0];
  const int replied = sd_bus_reply_method_return(message, "h", ends[1]);
  close(ends[1]);  // the reply carried its own copy to the caller
  return replied;
}

void Login1StandIn::serve() {
  for (;;) {
    int processed = 0;
    // Drains every pending message before sleeping, since poll only reports new input.
    while ((processed = sd_bus_process(bus_, nullptr)) > 0) {
    }
    if (processed < 0) return;
    pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0}, {wake_[0], POLLIN, 0}};
    // A poll error or any event on the wake pipe ends the thread.
    if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
  }
}

}  // namespace korvane::testing
