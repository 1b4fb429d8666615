// What the user is told when a controller is attached but may not be opened: it is there,
// why it cannot be opened, and what to do, depending on the rule, the seat and the group.
#include <gtest/gtest.h>

#include <cstdlib>

#include "update/login_seat.h"
#include "update/permission_diagnosis.h"

namespace korvane {
namespace {

bool says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PermissionDiagnosis, NamesThePlaceTheReasonAndTheRemedy) {
  const std::filesystem::path rule = "/usr/lib/udev/rules.d/70-korvane-vad.rules";
  struct Case {
    AccessFacts facts;
    std::vector<std::string> mustSay;
    std::vector<std::string> mustNotSay;
  };
  for (const auto& c : std::vector<Case>{
           {{std::nullopt, true, true, "ana"}, {"is not installed", "udevadm control --reload-rules"}, {"usermod"}},
           {{rule, false, false, "ana"},
            {"is installed (" + rule.string() + ")", "not at the machine's local seat", "usermod -aG plugdev ana"},
            {"is not installed"}},
           {{rule, true, false, "ana"}, {"usermod -aG plugdev ana"}, {"local seat (for"}},
           {{rule, true, true, "ana"}, {"re-plug"}, {"usermod", "not at the machine's local seat"}},
       }) {
    const auto text = permissionDiagnosis({"1-2.3"}, c.facts);
    EXPECT_TRUE(says(text, "attached (port 1-2.3)")) << text;
    EXPECT_TRUE(says(text, "this account (ana) may not open it: permission denied")) << text;
    for (const auto& part : c.mustSay) EXPECT_TRUE(says(text, part)) << part << "\n" << text;
    for (const auto& part : c.mustNotSay) EXPECT_FALSE(says(text, part)) << part << "\n" << text;
  }
  EXPECT_TRUE(says(permissionDiagnosis({"", "2-1"}, {}), "(an unknown port, port 2-1)"));
}

// The seat is logind's answer about this process: a program started outside any login
// session (as the tests are) is not at a seat, whatever its environment claims.
TEST(LoginSeat, AnEnvironmentCannotClaimASeat) {
  if (std::system("loginctl --no-legend list-sessions 2>/dev/null | grep -q .") == 0) {
    GTEST_SKIP() << "this machine has login sessions; the test needs a process outside them";
  }
  ::setenv("XDG_SEAT", "seat0", 1);
  ::unsetenv("SSH_CONNECTION");
  ::unsetenv("SSH_TTY");
  EXPECT_FALSE(sessionAtLocalSeat());
  ::unsetenv("XDG_SEAT");
}

}  // namespace
}  // namespace korvane
