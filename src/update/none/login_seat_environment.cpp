// Without logind: the session's environment, as a desktop login sets it (XDG_SEAT), and no
// SSH connection.
#include <cstdlib>

#include "update/login_seat.h"

namespace korvane {
namespace {

bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool sessionAtLocalSeat() { return set("XDG_SEAT") && !set("SSH_CONNECTION") && !set("SSH_TTY"); }

}  // namespace korvane
