// The text form of the dock's options, as the launcher takes it.
#include <gtest/gtest.h>

#include "sim/fault_spec.h"

namespace korvane::testing {
namespace {

using sim::DockOptions;
using sim::Task;

// A valid argument list as the launcher passes it, with a check that inspects the parsed options.
struct GoodCase {
  std::vector<std::string> arguments;
  std::function<void(const DockOptions&)> check;
};

class DockArguments : public ::testing::TestWithParam<GoodCase> {};

TEST_P(DockArguments, Parse) {
  std::string error;
  const auto options = sim::parseDockArguments(GetParam().arguments, error);
  // On failure the parser leaves its message in error, which the assertion prints.
  ASSERT_TRUE(options) << error;
  GetParam().check(*options);
}

// Options take their value either as the next argument or after '='. Task names match in any case,
// and codes may be written in hex.
const GoodCase kGood[] = {
    {{"--fail", "sfws:12"},
     [](const DockOptions& o) {
       ASSERT_EQ(o.failures.size(), 1u);
       EXPECT_EQ(o.failures[0].task, Task::SFWs);
       EXPECT_EQ(o.failures[0].result, 12);
       // Without an @CALL part, onCall is 0, meaning every call.
       EXPECT_EQ(o.failures[0].onCall, 0u);
     }},
    {{"--fail=SFWd:0x4@3", "--fail", "sfwi:5"},
     [](const DockOptions& o) {
       ASSERT_EQ(o.failures.size(), 2u);
       // "SFWd" in capitals parses the same as the lower-case names.
       EXPECT_EQ(o.failures[0].task, Task::SFWd);
       EXPECT_EQ(o.failures[0].result, 4);
       EXPECT_EQ(o.failures[0].onCall, 3u);
       EXPECT_EQ(o.failures[1].task, Task::SFWi);
     }},
    {{"--busy", "sfws:5", "--busy", "sfws:250ms"},
     [](const DockOptions& o) {
       // Two --busy options for the same task combine: a bare number sets polls and an ms suffix
       // sets the time, and neither overwrites the other.
       EXPECT_EQ(o.busy.at(Task::SFWs).polls, 5u);
       EXPECT_EQ(o.busy.at(Task::SFWs).time, std::chrono::milliseconds(250));
     }},
    {{"--stall-at", "120", "--short-at", "40", "--unplug-after", "300", "--silent-from", "77"},
     [](const DockOptions& o) {
       EXPECT_EQ(o.stallAt, 120u);
       EXPECT_EQ(o.shortAt, 40u);
       EXPECT_EQ(o.unplugAfter, 300u);
       EXPECT_EQ(o.silentFrom, 77u);
     }},
    {{"--wrong-key", "--latency-us", "200"},
     [](const DockOptions& o) {
       // --wrong-key is a flag that takes no value.
       EXPECT_TRUE(o.wrongKey);
       EXPECT_EQ(o.latency, std::chrono::microseconds(200));
     }},
    {{"--version", "0x1234", "--reboot-delay-ms", "0", "--key-flags", "6"},
     [](const DockOptions& o) {
       EXPECT_EQ(o.version, 0x1234);
       // A reboot delay of 0 is accepted, unlike transfer numbers, which start from 1.
       EXPECT_EQ(o.rebootDelay, std::chrono::milliseconds(0));
       EXPECT_EQ(o.keyFlags, 6);
     }},
    {{}, [](const DockOptions& o) { EXPECT_TRUE(o.failures.empty()); }},
};

INSTANTIATE_TEST_SUITE_P(Launcher, DockArguments, ::testing::ValuesIn(kGood));

// A refused argument list and the exact error text it must produce.
struct BadCase {
  std::vector<std::string> arguments;
  const char* error;
};

class BadDockArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadDockArguments, AreRefusedWithAClearMessage) {
  std::string error;
  EXPECT_FALSE(sim::parseDockArguments(GetParam().arguments, error));
  EXPECT_EQ(error, GetParam().error);
}

// Rules shown below: a code runs 0-15 and a call starts from 1. --busy does not take dsrt and
// takes only an ms suffix. Transfer numbers reject 0, negatives and trailing characters. Latency
// runs 0 to 10000000 µs, and a version must fit 16 bits.
const BadCase kBad[] = {
    {{"--fail", "sfwx:1"},
     "--fail: expected TASK:CODE[@CALL] (TASK is sfwi, sfwd, sfws or dsrt, CODE 0-15, CALL from 1), got 'sfwx:1'"},
    {{"--fail", "sfwd:16"},
     "--fail: expected TASK:CODE[@CALL] (TASK is sfwi, sfwd, sfws or dsrt, CODE 0-15, CALL from 1), got 'sfwd:16'"},
    {{"--fail", "sfwd:4@0"},
     "--fail: expected TASK:CODE[@CALL] (TASK is sfwi, sfwd, sfws or dsrt, CODE 0-15, CALL from 1), got 'sfwd:4@0'"},
    {{"--fail", "sfwd"},
     "--fail: expected TASK:CODE[@CALL] (TASK is sfwi, sfwd, sfws or dsrt, CODE 0-15, CALL from 1), got 'sfwd'"},
    {{"--busy", "dsrt:3"}, "--busy: expected TASK:POLLS or TASK:MSms (TASK is sfwi, sfwd or sfws), got 'dsrt:3'"},
    {{"--busy", "sfws:5s"}, "--busy: expected TASK:POLLS or TASK:MSms (TASK is sfwi, sfwd or sfws), got 'sfws:5s'"},
    {{"--stall-at", "0"}, "--stall-at: expected a transfer number from 1, got '0'"},
    {{"--short-at", "-3"}, "--short-at: expected a transfer number from 1, got '-3'"},
    {{"--unplug-after", "12x"}, "--unplug-after: expected a transfer number from 1, got '12x'"},
    {{"--latency-us", ""}, "--latency-us: expected microseconds from 0 to 10000000, got ''"},
    {{"--version", "0x10000"}, "--version: expected a 16-bit number such as 0x1234, got '0x10000'"},
    {{"--stall-at"}, "--stall-at needs a value"},
    {{"--wrong-key=yes"}, "--wrong-key takes no value, got 'yes'"},
    {{"--explode"}, "unknown dock option '--explode'"},
};

INSTANTIATE_TEST_SUITE_P(Launcher, BadDockArguments, ::testing::ValuesIn(kBad));

// The call returns true even though 'nope' is no transfer number, and the earlier 7 is kept, so a
// bad value never overwrites a field.
TEST(DockOption, AWrongValueLeavesTheOptionsAlone) {
  DockOptions options;
  options.stallAt = 7;
  EXPECT_TRUE(sim::applyDockOption("--stall-at", "nope", options));
  EXPECT_EQ(options.stallAt, 7u);
}

}  // namespace
}  // namespace korvane::testing
