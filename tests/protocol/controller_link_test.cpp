// ControllerLink: the default link follows global_driver's current device transfer by
// transfer; a bound link stays on its controller whatever arrives, fails once that
// controller has gone without reaching another, and labels its log lines when asked.
#include "protocol/controller_link.h"

#include <gtest/gtest.h>

#include <array>

#include "protocol/channel.h"
#include "protocol/link_log.h"
#include "support/recording_backend.h"

namespace korvane {
namespace {

using testing::ConsoleCapture;
using testing::DriverInstallation;
using testing::RecordingDevice;
using testing::recordingDeviceRecord;
using testing::SleepRecorder;

constexpr ControlSetup kVersionRead{0xC0, 0xFE, 0x06, 0};

class ControllerLinkTest : public ::testing::Test {
 protected:
  bool readThrough(const ControllerLink& link) {
    std::array<std::uint8_t, 9> reply{};
    return link.controlIn(kVersionRead, reply).ok;
  }

  DriverInstallation installation;
  std::shared_ptr<RecordingDevice> first = std::make_shared<RecordingDevice>();
  std::shared_ptr<RecordingDevice> second = std::make_shared<RecordingDevice>();
  SleepRecorder sleeper;
};

TEST_F(ControllerLinkTest, DefaultLinkFollowsTheCurrentDeviceOfTheDriverOfTheMoment) {
  const ControllerLink link;
  EXPECT_FALSE(link.reachable());
  EXPECT_FALSE(readThrough(link));
  installation.connect(recordingDeviceRecord(10, first));
  EXPECT_TRUE(readThrough(link));
  installation.connect(recordingDeviceRecord(11, second));
  EXPECT_TRUE(readThrough(link));
  EXPECT_EQ(first->transferCount(), 1U);
  EXPECT_EQ(second->transferCount(), 1U);

  global_driver.store(nullptr);
  EXPECT_FALSE(link.reachable());
  EXPECT_FALSE(readThrough(link));
  EXPECT_EQ(second->transferCount(), 1U);
}

TEST_F(ControllerLinkTest, BoundLinkStaysOnItsControllerAndFailsOnceItHasGone) {
  installation.connect(recordingDeviceRecord(10, first));
  const ControllerLink link(*installation.driver().findAndBind());
  installation.connect(recordingDeviceRecord(11, second));
  global_driver.store(nullptr);  // a bound link does not need the global at all

  write_4cc(link, "SFWd", Bytes(10, 0xAB));
  EXPECT_TRUE(readThrough(link));
  EXPECT_EQ(first->transferCount(), 4U);  // 8 + 2 data bytes, the command, the read
  EXPECT_EQ(second->transferCount(), 0U);

  installation.disconnect(10);
  EXPECT_FALSE(link.reachable());
  EXPECT_FALSE(readThrough(link));
  wait_for_command(link, 3, 0.1, 3);
  EXPECT_EQ(first->transferCount(), 4U) << "a transfer reached a controller that has left";
  EXPECT_EQ(second->transferCount(), 0U);
}

TEST_F(ControllerLinkTest, LabelLeadsEveryLineOnlyWhenSet) {
  ControllerLink link;
  ConsoleCapture console;
  consoleLine(link, "wait_for_command is taking too long");
  link.setLogLabel("1-2.3");
  consoleLine(link, "wait_for_command is taking too long");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"wait_for_command is taking too long",
                                                       "[1-2.3] wait_for_command is taking too long"}));
}

}  // namespace
}  // namespace korvane
