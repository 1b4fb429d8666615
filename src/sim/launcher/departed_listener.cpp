// umockdev 0.17 (Debian 12's) ends the whole process when it sends a uevent to a listener that
// leaves between its connect and its send: a program under test that exits just as a dock
// reboots (update --no-wait ends right after the reboot command's last answer). The datagram
// only had that program to go to. Later umockdev releases drop it and go on; this definition
// of sendmsg in the launcher (found before the C library's) does the same: every call goes on
// to the next sendmsg, and a datagram refused because its reader is gone counts as sent.
#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>

namespace {

using SendMessage = ssize_t (*)(int, const msghdr*, int);

ssize_t lengthOf(const msghdr* message) {
  std::size_t total = 0;
  for (std::size_t i = 0; message != nullptr && i < message->msg_iovlen; ++i) total += message->msg_iov[i].iov_len;
  return static_cast<ssize_t>(total);
}

}  // namespace

extern "C" ssize_t sendmsg(int socket, const msghdr* message, int flags) {
  static const auto next = reinterpret_cast<SendMessage>(::dlsym(RTLD_NEXT, "sendmsg"));
  if (next == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  const ssize_t sent = next(socket, message, flags);
  if (sent < 0 && errno == ECONNREFUSED) return lengthOf(message);
  return sent;
}
