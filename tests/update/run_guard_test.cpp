#include "update/run_guard.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvane
