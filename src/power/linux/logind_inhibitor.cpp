/*
 * Takes a logind sleep-and-shutdown inhibitor lock over D-Bus for LogindInhibitor::acquire.
 * connect opens the system bus or a given address, and requestInhibit calls Manager.Inhibit in
 * block mode and duplicates the descriptor in the reply. acquire wraps that descriptor in a
 * SleepInhibition whose release closes it. The bus and the reply are dropped when acquire returns,
 * so only the duplicated descriptor keeps the lock. Each failure is logged through
 * logSleepInhibitorUnavailable and gives an empty token.
 */
#include "power/linux/logind_inhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace korvane {
namespace {

// A bus that does not answer must not hold up the update for sd-bus's default 25 s.
constexpr std::uint64_t methodCallTimeoutMicroseconds = 5'000'000;

struct BusCloser {
  // Flushes pending output before closing the bus and dropping the reference.
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

class BusError {
 public:
  BusError() = default;
  ~BusError() { sd_bus_error_free(&error_); }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;

  sd_bus_error* get() { return &error_; }
  [[nodiscard]] std::string text(int negativeErrno) const {
    // Prefers the bus's own error text; otherwise the negative errno from sd-bus is negated for
    // strerror.
    return error_.message != nullptr ? error_.message : std::strerror(-negativeErrno);
  }

 private:
  sd_bus_error error_{nullptr, nullptr, 0};
};

// Either an open bus or why there is none.
struct Connection {
  BusPtr bus;
  std::string failure;
};

int openBus(const std::string& address, sd_bus** bus) {
  if (address.empty()) {
    return sd_bus_open_system(bus);
  }
  // A private address needs a bus built step by step and marked as a bus client. Each step runs
  // only when the previous one succeeded.
  int result = sd_bus_new(bus);
  if (result >= 0) result = sd_bus_set_address(*bus, address.c_str());
  if (result >= 0) result = sd_bus_set_bus_client(*bus, 1);
  if (result >= 0) result = sd_bus_start(*bus);
  return result;
}

Connection connect(const std::string& address) {
  sd_bus* raw = nullptr;
  const int result = openBus(address, &raw);
  // Wrapped before the result check, so a bus partly set up by sd_bus_new is still freed on
  // failure.
  BusPtr bus(raw);
  if (result < 0) {
    return {nullptr, std::string("no system bus (") + std::strerror(-result) + ")"};
  }
  sd_bus_set_method_call_timeout(bus.get(), methodCallTimeoutMicroseconds);
  return {std::move(bus), {}};
}

// Either the descriptor logind handed out (ours to close) or why there is none.
struct Hold {
  int fd = -1;
  std::string failure;
};

Hold requestInhibit(sd_bus* bus, const std::string& who, const std::string& why) {
  BusError error;
  sd_bus_message* rawReply = nullptr;
  int result = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "Inhibit", error.get(), &rawReply, "ssss",
                                  "sleep:shutdown", who.c_str(), why.c_str(), "block");
  MessagePtr reply(rawReply);
  if (result < 0) {
    return {-1, "logind did not grant it (" + error.text(result) + ")"};
  }
  int borrowed = -1;
  result = sd_bus_message_read(reply.get(), "h", &borrowed);
  if (result < 0) {
    return {-1, std::string("logind's reply held no descriptor (") + std::strerror(-result) + ")"};
  }
  // The reply owns its descriptor; keep a copy of our own for the length of the run.
  const int fd = fcntl(borrowed, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) {
    return {-1, std::string("cannot keep logind's descriptor (") + std::strerror(errno) + ")"};
  }
  return {fd, {}};
}

}  // namespace

LogindInhibitor::LogindInhibitor(std::string busAddress) : busAddress_(std::move(busAddress)) {}

SleepInhibition LogindInhibitor::acquire(std::string_view who, std::string_view why) {
  Connection connection = connect(busAddress_);
  if (!connection.bus) {
    logSleepInhibitorUnavailable(connection.failure);
    return {};
  }
  const Hold hold = requestInhibit(connection.bus.get(), std::string(who), std::string(why));
  if (hold.fd < 0) {
    logSleepInhibitorUnavailable(hold.failure);
    return {};
  }
  // The lambda owns the descriptor, and closing it is what ends the inhibition.
  return SleepInhibition([fd = hold.fd] { ::close(fd); });
}

std::unique_ptr<SleepInhibitor> makeSystemSleepInhibitor() { return std::make_unique<LogindInhibitor>(); }

}  // namespace korvane
