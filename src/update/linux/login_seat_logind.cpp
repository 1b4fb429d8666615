// The answer of systemd-logind (sd-login), which knows the session from the process itself:
// an environment variable cannot claim a seat.
#include <systemd/sd-login.h>

#include <cstdlib>
#include <memory>

#include "update/login_seat.h"

namespace korvane {
namespace {

struct FreeText {
  void operator()(char* text) const { std::free(text); }
};
using Text = std::unique_ptr<char, FreeText>;

}  // namespace

bool sessionAtLocalSeat() {
  char* raw = nullptr;
  if (::sd_pid_get_session(0, &raw) < 0) return false;  // no login session: a service, a container
  const Text session(raw);
  raw = nullptr;
  const bool seated = ::sd_session_get_seat(session.get(), &raw) >= 0 && raw != nullptr && *raw != '\0';
  const Text seat(raw);
  return seated && ::sd_session_is_remote(session.get()) <= 0;
}

}  // namespace korvane
