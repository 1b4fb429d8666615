// The progress window's status text as the run's state gives it.
#include "update/update_state.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

// One table row: the version string and the progress percent given to progressStatusText, and the
// exact line expected back.
struct StatusCase {
  std::string version;
  double progress;
  std::string line;
};

// 98.99 prints as 99.0 yet still gets the version line, so the switch to the finalizing text is
// decided by the raw value reaching 99.0, not by the rounded text.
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
