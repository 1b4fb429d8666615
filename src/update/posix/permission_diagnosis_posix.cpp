/*
 * Gathers the POSIX facts on whether this account may open the controller and turns them into
 * advice. currentAccessFacts checks three udev rule folders, the seat, plugdev membership and the
 * user name. accessAdvice says to install the rule when it is missing; otherwise it states what
 * the rule admits and which of seat or group this account lacks.
 */
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "update/login_seat.h"
#include "update/permission_diagnosis.h"

namespace korvane {
namespace {

constexpr const char* kRuleName = "70-korvane-vad.rules";

std::optional<std::filesystem::path> installedRule() {
  // The folders are checked in this order, so a copy in /etc/udev/rules.d is reported before a
  // packaged one; an error from exists counts as absent.
  for (const char* folder : {"/etc/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
    const auto path = std::filesystem::path(folder) / kRuleName;
    std::error_code error;
    if (std::filesystem::exists(path, error)) return path;
  }
  return std::nullopt;
}

bool inGroup(const char* name) {
  const group* entry = ::getgrnam(name);
  if (entry == nullptr) return false;
  // getgroups(0) gives the count used to size the vector, and a negative count becomes zero. The
  // effective group is checked separately because the supplementary list need not contain it.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  if (count < 0) return false;
  groups.resize(static_cast<std::size_t>(count));
  return ::getegid() == entry->gr_gid || std::find(groups.begin(), groups.end(), entry->gr_gid) != groups.end();
}

std::string userName() {
  const passwd* entry = ::getpwuid(::geteuid());
  // With no passwd entry, the numeric user ID is used as the name.
  return entry != nullptr ? entry->pw_name : std::to_string(::geteuid());
}

}  // namespace

AccessFacts currentAccessFacts() { return {installedRule(), sessionAtLocalSeat(), inGroup("plugdev"), userName()}; }

std::string accessAdvice(const AccessFacts& facts) {
  if (!facts.udevRule) {
    return std::string("\nThe udev rule ") + kRuleName +
           " is not installed. Install the korvane-vad-updater package (it ships the rule), or copy the rule to "
           "/etc/udev/rules.d/, then run 'sudo udevadm control --reload-rules && sudo udevadm trigger' and "
           "unplug and re-plug the dock.";
  }
  std::string text = "\nThe udev rule is installed (" + facts.udevRule->string() +
                     "); it lets in the user at the local seat "
                     "and members of the plugdev group.";
  if (facts.atLocalSeat && facts.inPlugdev) {
    return text +
           "\nThis account qualifies: unplug and re-plug the dock so that the rule applies to it, or run "
           "'sudo udevadm trigger'.";
  }
  if (!facts.atLocalSeat) text += "\nThis session is not at the machine's local seat (for example, it is over SSH).";
  if (!facts.inPlugdev) {
    text += "\nThis account is not in the plugdev group: add it with 'sudo usermod -aG plugdev " + facts.user +
            "', then log out and in again.";
  }
  // Reached only when the seat test failed, so a plugdev member is also told that the session or
  // the plug order may be the cause.
  if (facts.inPlugdev) {
    text +=
        "\nThis account is in plugdev but the session does not have it yet, or the dock was plugged in before "
        "the rule was installed: log in again, or unplug and re-plug the dock.";
  }
  return text;
}

}  // namespace korvane
