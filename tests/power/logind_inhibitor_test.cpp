#include "power/linux/logind_inhibitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "log/console.h"
#include "power/login1_standin.h"
#include "power/private_bus.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testing::Login1StandIn;
using testing::PrivateBus;

// lastHoldReleased is given this bound only after a hold has ended; while a hold is live the
// checks pass 0ms and look once without waiting.
constexpr auto settleLimit = 5000ms;  // a bound for the bus to pass the close on, not a delay

// Routes every console line into one of two lists by channel while the object lives, and installs
// an empty sink when it is destroyed.
class SystemLogCapture {
 public:
  SystemLogCapture() {
    // The sink captures this, so a copy would not receive lines and its destructor would remove
    // the sink early; copying is deleted for that reason.
    setConsoleSink([this](ConsoleChannel channel, std::string_view line) {
      (channel == ConsoleChannel::SystemLog ? systemLines : consoleLines).emplace_back(line);
    });
  }
  ~SystemLogCapture() { setConsoleSink({}); }
  SystemLogCapture(const SystemLogCapture&) = delete;
  SystemLogCapture& operator=(const SystemLogCapture&) = delete;

  std::vector<std::string> systemLines;
  std::vector<std::string> consoleLines;
};

class LogindInhibitorTest : public ::testing::Test {
 protected:
  // Stops the test at once when the private bus has no address and prints why, instead of letting
  // it fail later with bus errors.
  void SetUp() override {
    // dbus-daemon comes with the Debian package dbus, which the setup script installs.
    ASSERT_NE(bus.address(), "") << "no private bus: " << bus.failure();
  }

  std::unique_ptr<Login1StandIn> startLogind(Login1StandIn::Answer answer) {
    auto logind = std::make_unique<Login1StandIn>(bus.address(), answer);
    EXPECT_EQ(logind->failure(), "");
    return logind;
  }

  PrivateBus bus;
  SystemLogCapture log;
};

TEST_F(LogindInhibitorTest, HoldsSleepAndShutdownInBlockModeForTheLengthOfTheRun) {
  auto logind = startLogind(Login1StandIn::Answer::Grant);
  LogindInhibitor inhibitor(bus.address());
  {
    // The hold lives only in this block, so leaving the block is what must end it.
    const SleepInhibition hold = inhibitor.acquire("Korvane VAD Updater", "Updating the dock");

    ASSERT_EQ(logind->requests().size(), 1U);
    const auto request = logind->requests().front();
    EXPECT_EQ(request.what, "sleep:shutdown");
    EXPECT_EQ(request.who, "Korvane VAD Updater");
    EXPECT_EQ(request.why, "Updating the dock");
    EXPECT_EQ(request.mode, "block");
    EXPECT_TRUE(hold.active());
    EXPECT_FALSE(logind->lastHoldReleased(0ms)) << "the descriptor must stay open during the run";
  }
  EXPECT_TRUE(logind->lastHoldReleased(settleLimit)) << "the descriptor must close when the run ends";
  EXPECT_TRUE(log.systemLines.empty());
  EXPECT_TRUE(log.consoleLines.empty());
}

TEST_F(LogindInhibitorTest, AMovedHoldIsReleasedOnceByItsLastOwner) {
  auto logind = startLogind(Login1StandIn::Answer::Grant);
  LogindInhibitor inhibitor(bus.address());
  // Default-made, then move-assigned from a token in an inner scope, so the moved-from token is
  // destroyed while kept still holds.
  SleepInhibition kept;
  {
    SleepInhibition first = inhibitor.acquire("who", "why");
    kept = std::move(first);
  }
  EXPECT_TRUE(kept.active());
  EXPECT_FALSE(logind->lastHoldReleased(0ms)) << "the moved-from token must not release the hold";

  // An explicit release ends the hold before kept leaves scope and leaves the token inactive.
  kept.release();
  EXPECT_FALSE(kept.active());
  EXPECT_TRUE(logind->lastHoldReleased(settleLimit));
}

struct UnavailableCase {
  const char* name;
  bool logindPresent;
  Login1StandIn::Answer answer;
  bool busReachable;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const UnavailableCase& c, std::ostream* out) { *out << c.name; }

class SleepInhibitorUnavailableTest : public LogindInhibitorTest,
                                      public ::testing::WithParamInterface<UnavailableCase> {};

TEST_P(SleepInhibitorUnavailableTest, LogsOneLineAndLetsTheRunGoOn) {
  const UnavailableCase& c = GetParam();
  std::unique_ptr<Login1StandIn> logind;
  // When logindPresent is false the answer field is not used.
  if (c.logindPresent) logind = startLogind(c.answer);
  LogindInhibitor inhibitor(c.busReachable ? bus.address() : "unix:path=/nonexistent/korvane/bus");

  const SleepInhibition hold = inhibitor.acquire("Korvane VAD Updater", "Updating the dock");

  EXPECT_FALSE(hold.active());
  ASSERT_EQ(log.systemLines.size(), 1U);
  const std::string& line = log.systemLines.front();
  // A zero result from rfind at position 0 means the line starts with the prefix; the reason in
  // the middle is not checked.
  EXPECT_EQ(line.rfind("Sleep inhibitor unavailable: ", 0), 0U) << line;
  const std::string tail = "; the system may sleep during the update";
  // Guards the substr below and requires something before the tail.
  ASSERT_GT(line.size(), tail.size());
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
  EXPECT_TRUE(log.consoleLines.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SleepInhibitorUnavailableTest,
                         ::testing::Values(UnavailableCase{"NoBus", false, Login1StandIn::Answer::Grant, false},
                                           UnavailableCase{"NoLogindOnTheBus", false, Login1StandIn::Answer::Grant,
                                                           true},
                                           UnavailableCase{"LogindRefuses", true, Login1StandIn::Answer::Refuse, true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace korvane
