// The progress line: one line per 10 % off a terminal, one line redrawn in place on one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cli/progress_line.h"
#include "cli/status_line.h"
#include "support/captured_stream.h"
#include "support/terminal_kinds.h"

namespace korvane::cli {
namespace {

using testing::CapturedStream;
using testing::kNoTerminal;
using testing::kTerminal;

// A clock the test moves by hand.
struct ManualClock {
  // Value-initialised to the steady_clock epoch; tests move it forward with += to set the time the
  // meter sees as elapsed.
  std::chrono::steady_clock::time_point now{};
  // The returned callable captures this and reads now on each call, so the ManualClock must
  // outlive every display or meter it is given to.
  Clock clock() {
    return [this] { return now; };
  }
};

// The opening report carries 1 % and block 0, which the first test expects printed as "1%  ...
// block 0 of 100".
ProgressReport opening(std::size_t total) { return {"Sending SFWi data", 1.0, UpdateStage::opening, 0, total}; }
ProgressReport chunk(std::size_t i, double percent, std::size_t total) {
  // The expected lines never contain this message text; the display builds its line from the
  // version and the block counts instead.
  return {"Writing SFWd chunk:" + std::to_string(i), percent, UpdateStage::streaming, i, total};
}
ProgressReport signing(std::size_t piece, std::size_t total) {
  // Signing reports are fixed at 99 % with the block index equal to the total; the test expects
  // them shown as "Finalizing update... (signature check)".
  return {"Update SFWs secure data:" + std::to_string(piece), 99.0, UpdateStage::signing, total, total, piece};
}
ProgressReport done(std::size_t total) {
  return {"secure_update complete SUCCESS", 100.0, UpdateStage::done, total, total, 12};
}

// Twelve lines in all: the opening at 1 %, one for each of 10 through 90 % (nine), the first
// signing report at 99 % and the done report at 100 %. Chunks 0 to 9 and the second signing report
// add no line.
TEST(Progress, WithoutATerminalPrintsOneLinePerTenPercent) {
  CapturedStream err;
  StatusLine line(err.get(), kNoTerminal);
  ManualClock time;
  ProgressDisplay display(line, "0100", 100, time.clock());
  display.report(opening(100));
  for (std::size_t i = 0; i < 100; ++i) display.report(chunk(i, static_cast<double>(i), 100));
  display.report(signing(0, 100));
  display.report(signing(1, 100));
  display.report(done(100));
  display.finish();
  const std::string text = err.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12) << text;
  EXPECT_EQ(text.find("1%  Updating firmware from version: 0100  block 0 of 100\n"), 0U) << text;
  EXPECT_NE(text.find("\n50%  Updating firmware from version: 0100  block 50 of 100\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n99%  Finalizing update... (signature check)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n100%  Firmware and signature sent\n"), std::string::npos) << text;
  // Off a terminal nothing is redrawn in place, so no carriage return or escape sequence may
  // appear.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

// One '\r' for each of the two redraws, and the single '\n' comes from finish() ending the status
// line.
TEST(Progress, OnATerminalRedrawsOneLineWithRateAndTimeLeft) {
  CapturedStream err;
  StatusLine line(err.get(), kTerminal);
  ManualClock time;
  ProgressDisplay display(line, "0100", 10, time.clock());
  display.report(chunk(0, 0.0, 10));
  // One second between block 0 and block 5 gives a rate of 5 blocks/s, so the 5 remaining blocks
  // take 1 s.
  time.now += std::chrono::seconds(1);
  display.report(chunk(5, 50.0, 10));
  display.finish();
  const std::string text = err.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // 5 blocks of 64 bytes in one second; 5 blocks to go.
  EXPECT_NE(text.find("50%  1 s left  Updating firmware from version: 0100  block 5 of 10  320 B/s"), std::string::npos)
      << text;
}

// Once the first line is drawn, an identical report and a report whose only change is the block
// number 10 ms later both leave the output untouched.
TEST(Progress, RedrawsOnlyWhenTheLineChanges) {
  CapturedStream err;
  StatusLine line(err.get(), kTerminal);
  ManualClock time;
  ProgressDisplay display(line, "0100", 1000, time.clock());
  display.report(chunk(0, 0.0, 1000));
  // Snapshot after the first draw; the final check compares the whole captured text against it.
  const auto once = err.text();
  display.report(chunk(0, 0.0, 1000));
  time.now += std::chrono::milliseconds(10);
  display.report(chunk(1, 0.0, 1000));  // same percent, too soon: not redrawn
  EXPECT_EQ(err.text(), once);
}

// The percent and the time left come first; a narrower line leaves out the least needed
// fields (the rate, then what is being done), never the percent.
TEST(ProgressMeter, FitsTheWidthKeepingThePercentAndTimeLeft) {
  ManualClock time;
  ProgressMeter meter("0100", 1000, time.clock());
  // Remaining time is 550 / 4.5 = 122.2 s, shown as 2 min 03 s, so partial seconds round up.
  time.now += std::chrono::seconds(100);
  meter.take(chunk(450, 45.0, 1000));  // 4.5 blocks/s: 550 blocks in 2 min 03 s, 288 B/s
  const struct {
    std::size_t width;
    const char* text;
  } cases[] = {
      {std::string::npos, "45%  2 min 03 s left  Updating firmware from version: 0100  block 450 of 1000  288 B/s"},
      {79, "45%  2 min 03 s left  Updating firmware from version: 0100  block 450 of 1000"},  // 80 columns
      {44, "45%  2 min 03 s left  block 450 of 1000"},                                        // 45 columns
      {20, "45%  2 min 03 s left"},
      {3, "45%"},
      {1, "45%"},  // the percent even when nothing fits
  };
  // The same meter state is rendered at each width, so only the width decides which fields are
  // dropped.
  for (const auto& c : cases) EXPECT_EQ(meter.text(c.width), c.text) << c.width;
}

TEST(Progress, OnANarrowTerminalTheLineFitsItsWidth) {
  CapturedStream err;
  // Width 45 yields the same text as the 44-column meter case; the line stays one column narrower
  // than the terminal.
  StatusLine line(err.get(), TerminalKind{true, false, 45});
  ManualClock time;
  ProgressDisplay display(line, "0100", 1000, time.clock());
  time.now += std::chrono::seconds(100);
  display.report(chunk(450, 45.0, 1000));
  EXPECT_NE(err.text().find("45%  2 min 03 s left  block 450 of 1000"), std::string::npos) << err.text();
}

TEST(DurationText, WholeSecondsThenMinutes) {
  // Below one second rounds up to "1 s"; 185 s becomes 3 min plus 5 s, with the seconds padded to
  // two digits.
  EXPECT_EQ(durationText(0.2), "1 s");
  EXPECT_EQ(durationText(185), "3 min 05 s");
}

TEST(Progress, OnATerminalRedrawsOnlyWhatChanged) {
  CapturedStream err;
  StatusLine line(err.get(), TerminalKind{true, false, 200});
  const auto now = std::chrono::steady_clock::now();
  // The clock never moves, so there is no elapsed time and the expected 51 % line carries neither
  // a time left nor a rate.
  ProgressDisplay display(line, "0100", 100, [now] { return now; });
  display.report(chunk(50, 50.0, 100));
  // 50.4 % shows as the same whole percent at the same moment, so no redraw; only the 51 % report
  // adds the second '\r'.
  display.report(chunk(50, 50.4, 100));  // the same whole percent, the same moment
  display.report(chunk(51, 51.0, 100));
  const std::string text = err.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2) << text;
  EXPECT_NE(text.find("51%  Updating firmware from version: 0100  block 51 of 100"), std::string::npos) << text;
}

}  // namespace
}  // namespace korvane::cli
