#include "update/run_guard.h"

#include <gtest/gtest.h>

#include "update/update_state.h"

namespace korvane {
namespace {

TEST(RunGuard, OneTicketAtATimeUntilItIsGivenBack) {
  RunGuard guard;
  auto first = guard.tryStart();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(guard.running());
  EXPECT_FALSE(guard.tryStart().has_value());

  auto moved = std::move(*first);
  first.reset();  // the moved-from ticket gives back nothing
  EXPECT_TRUE(guard.running());
  { const auto done = std::move(moved); }
  EXPECT_FALSE(guard.running());
  EXPECT_TRUE(guard.tryStart().has_value());
}

TEST(RunGuard, ATicketMayOutliveItsGuard) {
  std::optional<RunGuard::Ticket> ticket;
  {
    RunGuard guard;
    ticket = guard.tryStart();
  }
  ticket.reset();  // must not touch the destroyed guard
}

struct StatusCase {
  std::string version;
  double progress;
  std::string line;
};

TEST(ProgressStatusText, ShowsTheVersionAndOneDecimalBelowNinetyNine) {
  for (const auto& c :
       {StatusCase{"1234", 45.0, "Updating firmware from version: 1234 (45.0%)"},
        StatusCase{"", 0.0, "Updating firmware from version:  (0.0%)"},
        StatusCase{"010A", 98.99, "Updating firmware from version: 010A (99.0%)"},
        StatusCase{"010A", 99.0, "Finalizing update..."}, StatusCase{"010A", 100.0, "Finalizing update..."}}) {
    EXPECT_EQ(progressStatusText(c.version, c.progress), c.line) << c.progress;
  }
}

}  // namespace
}  // namespace korvane
