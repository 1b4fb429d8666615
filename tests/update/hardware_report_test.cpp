#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "support/wait_until.h"
#include "temp_dir.h"
#include "update/find_item.h"
#include "update/system_profile.h"
#include "update/thunderbolt_sysfs.h"

namespace korvane {
namespace {

using nlohmann::json;
using testing::TempDir;

void addRouter(const TempDir& sysfs, const std::string& name, const std::string& vendor, const std::string& vendorName,
               const std::string& deviceName) {
  sysfs.write(name + "/vendor", vendor + "\n");
  sysfs.write(name + "/vendor_name", vendorName + "\n");
  sysfs.write(name + "/device", "0x1234\n");
  sysfs.write(name + "/device_name", deviceName + "\n");
}

// Domain 0: host router, a dock on port 1 and a disk behind the dock's port 3.
class SysfsReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    addRouter(sysfs, "0-0", "0x8086", "Intel", "Host");
    addRouter(sysfs, "0-1", "0x3171", "Korvane", "Dock");
    addRouter(sysfs, "0-301", "0x1", "Other", "Disk");
    sysfs.write("domain0/uevent", "");
    sysfs.write("0-1.1/uevent", "");    // a peer host, not a router
    sysfs.write("0-0:1.1/uevent", "");  // a service
  }
  TempDir sysfs;
};

TEST_F(SysfsReportTest, BuildsTheReportToolsShape) {
  const json report = thunderboltReportFromSysfs(sysfs.path());
  const json expected = json::parse(R"({"SPThunderboltDataType": [{
      "_name": "Host", "device_name_key": "Host", "vendor_name_key": "Intel", "vendor_id_key": "0x8086",
      "device_id_key": "0x1234", "route_string_key": "0",
      "_items": [{
        "_name": "Dock", "device_name_key": "Dock", "vendor_name_key": "Korvane", "vendor_id_key": "0x3171",
        "device_id_key": "0x1234", "route_string_key": "1",
        "_items": [{
          "_name": "Disk", "device_name_key": "Disk", "vendor_name_key": "Other", "vendor_id_key": "0x0001",
          "device_id_key": "0x1234", "route_string_key": "301"}]}]}]})");
  EXPECT_EQ(report, expected);
}

// "_items" comes first in key order, so the lookup follows the first router of each level
// down to a leaf and tests only that one.
TEST_F(SysfsReportTest, TheDockLookupTestsTheFirstLeafOnly) {
  const ReportCriteria dock{{"vendor_id_key", "0x3171"}};
  EXPECT_EQ(findItemFromDict(thunderboltReportFromSysfs(sysfs.path()), dock), std::nullopt);

  std::filesystem::remove_all(sysfs.path() / "0-301");
  const auto item = findItemFromDict(thunderboltReportFromSysfs(sysfs.path()), dock);
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->at("vendor_id_key"), "0x3171");
  EXPECT_EQ(item->at("vendor_name_key"), "Korvane");
}

TEST(SysfsReport, MissingFolderGivesAnEmptyBusList) {
  EXPECT_EQ(thunderboltReportFromSysfs("/nonexistent/thunderbolt"), json::parse(R"({"SPThunderboltDataType": []})"));
}

TEST(SysfsReport, UnreadableVendorIsLeftOut) {
  TempDir sysfs;
  sysfs.write("1-0/vendor", "garbage\n");
  const json report = thunderboltReportFromSysfs(sysfs.path());
  const auto& bus = report.at("SPThunderboltDataType").at(0);
  EXPECT_FALSE(bus.contains("vendor_id_key"));
  EXPECT_EQ(bus.at("_name"), "1-0");
}

// A stand-in report tool: a shell script printing `output`.
std::filesystem::path reportTool(const TempDir& dir, const std::string& output) {
  const auto tool = dir.write("system_profiler", "#!/bin/sh\n" + output + "\n");
  ::chmod(tool.c_str(), 0755);
  return tool;
}

TEST(SystemProfile, RunsTheToolWithItsArgumentsAndParsesItsOutput) {
  TempDir dir;
  const auto tool = reportTool(dir, R"(printf '{"args": "%s %s"}' "$1" "$2")");
  EXPECT_EQ(runSystemProfile({tool, "/nonexistent"}), json::parse(R"({"args": "SPThunderboltDataType -json"})"));
}

TEST(SystemProfile, OutputThatIsNotAJsonObjectGivesNothing) {
  TempDir dir;
  for (const char* output : {"echo 'not json'", "echo '[1, 2]'", "echo '\"text\"'", "true"}) {
    EXPECT_EQ(runSystemProfile({reportTool(dir, output), "/nonexistent"}), std::nullopt) << output;
  }
}

TEST(SystemProfile, ToolThatCannotStartGivesNothing) {
  TempDir dir;
  const auto tool = dir.write("system_profiler", "not executable");
  EXPECT_EQ(runSystemProfile({tool, "/nonexistent"}), std::nullopt);
}

// True once the process is gone or only waits to be reaped.
bool ended(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string number, name, state;
  return !(stat >> number >> name >> state) || state == "Z";
}

// A tool that hangs, before or after writing its report (or leaves a child holding the
// pipe), gives no report once its time is up instead of holding the run, and nothing it
// started outlives it.
TEST(SystemProfile, ToolThatDoesNotFinishInTimeGivesNothing) {
  TempDir dir;
  const auto pidFile = (std::filesystem::path(dir.path()) / "child.pid").string();
  // Each body writes the process that would linger to PIDFILE.
  for (const std::string body : {"echo $$ > PIDFILE; exec sleep 30", "echo '{}'; echo $$ > PIDFILE; exec sleep 30",
                                 "sleep 30 & echo $! > PIDFILE; echo '{}'"}) {
    const auto start = std::chrono::steady_clock::now();
    std::string script = body;
    script.replace(script.find("PIDFILE"), 7, "'" + pidFile + "'");
    const auto tool = reportTool(dir, script);
    EXPECT_EQ(runReportTool(tool, std::chrono::milliseconds(300)), std::nullopt) << body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << body;
    std::string pid;
    std::ifstream(pidFile) >> pid;
    ASSERT_FALSE(pid.empty()) << body;
    EXPECT_TRUE(testing::waitUntil([&] { return ended(pid); }, std::chrono::seconds(5)))
        << body << ": the tool's child outlives it";
  }
}

TEST(SystemProfile, WithoutTheToolTheReportComesFromSysfs) {
  TempDir sysfs;
  addRouter(sysfs, "0-0", "0x3171", "Korvane", "Dock");
  const auto report = runSystemProfile({"/nonexistent/system_profiler", sysfs.path()});
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->at("SPThunderboltDataType").at(0).at("vendor_id_key"), "0x3171");
}

}  // namespace
}  // namespace korvane
