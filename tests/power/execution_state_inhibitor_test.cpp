// Windows: the hold on sleep is the thread's execution state, set while the token lives and
// cleared when it goes. SetThreadExecutionState answers with the state it replaces.
#include <windows.h>

#include <gtest/gtest.h>

#include "power/sleep_inhibitor.h"

namespace korvane {
namespace {

EXECUTION_STATE currentState() {
  const EXECUTION_STATE state = SetThreadExecutionState(ES_CONTINUOUS);
  SetThreadExecutionState(state);
  return state;
}

TEST(ExecutionStateInhibitor, HoldsTheSystemAwakeUntilTheTokenGoes) {
  {
    const auto hold = preventSleep("Korvane VAD Updater", "Updating the dock's firmware");
    ASSERT_TRUE(hold.active());
    EXPECT_NE(currentState() & ES_SYSTEM_REQUIRED, 0u);
    EXPECT_NE(currentState() & ES_CONTINUOUS, 0u);
  }
  EXPECT_EQ(currentState() & ES_SYSTEM_REQUIRED, 0u);
}

TEST(ExecutionStateInhibitor, ReleasedEarlyStaysReleased) {
  auto hold = preventSleep("Korvane VAD Updater", "Updating the dock's firmware");
  hold.release();
  EXPECT_FALSE(hold.active());
  EXPECT_EQ(currentState() & ES_SYSTEM_REQUIRED, 0u);
}

}  // namespace
}  // namespace korvane
