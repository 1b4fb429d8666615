#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "support/wait_until.h"
#include "temp_dir.h"
#include "update/find_item.h"
#include "update/system_profile.h"
#include "update/thunderbolt_report.h"

namespace korvane {
namespace {

using nlohmann::json;
using testing::TempDir;

ThunderboltDevice router(const std::string& name, const std::string& vendor, const std::string& vendorName,
                         const std::string& deviceName) {
  return {name, {{"vendor", vendor}, {"vendor_name", vendorName}, {"device", "0x1234"}, {"device_name", deviceName}}};
}

// Domain 0: host router, a dock on port 1 and a disk behind the dock's port 3, with entries
// of the subsystem that are not routers.
class ThunderboltReportTest : public ::testing::Test {
 protected:
  std::vector<ThunderboltDevice> devices{router("0-0", "0x8086", "Intel", "Host"),
                                         router("0-1", "0x3171", "Korvane", "Dock"),
                                         router("0-301", "0x1", "Other", "Disk"),
                                         {"domain0", {}},
                                         {"0-1.1", {}},     // a peer host
                                         {"0-0:1.1", {}}};  // a service
};

TEST_F(ThunderboltReportTest, BuildsTheReportToolsShape) {
  const json report = thunderboltReport(devices);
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
TEST_F(ThunderboltReportTest, TheDockLookupTestsTheFirstLeafOnly) {
  const ReportCriteria dock{{"vendor_id_key", "0x3171"}};
  EXPECT_EQ(findItemFromDict(thunderboltReport(devices), dock), std::nullopt);

  std::erase_if(devices, [](const ThunderboltDevice& device) { return device.sysname == "0-301"; });
  const auto item = findItemFromDict(thunderboltReport(devices), dock);
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->at("vendor_id_key"), "0x3171");
  EXPECT_EQ(item->at("vendor_name_key"), "Korvane");
}

TEST(ThunderboltReport, NoDevicesGiveAnEmptyBusList) {
  EXPECT_EQ(thunderboltReport({}), json::parse(R"({"SPThunderboltDataType": []})"));
}

TEST(ThunderboltReport, UnreadableVendorIsLeftOut) {
  const json report = thunderboltReport({{"1-0", {{"vendor", "garbage"}}}});
  const auto& bus = report.at("SPThunderboltDataType").at(0);
  EXPECT_FALSE(bus.contains("vendor_id_key"));
  EXPECT_EQ(bus.at("_name"), "1-0");
}

// A system that cannot list its Thunderbolt bus.
std::optional<std::vector<ThunderboltDevice>> noBus() { return std::nullopt; }

// A stand-in report tool: a shell script printing `output`.
std::filesystem::path reportTool(const TempDir& dir, const std::string& output) {
  const auto tool = dir.write("system_profiler", "#!/bin/sh\n" + output + "\n");
  ::chmod(tool.c_str(), 0755);
  return tool;
}

TEST(SystemProfile, RunsTheToolWithItsArgumentsAndParsesItsOutput) {
  TempDir dir;
  const auto tool = reportTool(dir, R"(printf '{"args": "%s %s"}' "$1" "$2")");
  EXPECT_EQ(runSystemProfile({tool, noBus}), json::parse(R"({"args": "SPThunderboltDataType -json"})"));
}

TEST(SystemProfile, OutputThatIsNotAJsonObjectGivesNothing) {
  TempDir dir;
  for (const char* output : {"echo 'not json'", "echo '[1, 2]'", "echo '\"text\"'", "true"}) {
    EXPECT_EQ(runSystemProfile({reportTool(dir, output), noBus}), std::nullopt) << output;
  }
}

TEST(SystemProfile, ToolThatCannotStartGivesNothing) {
  TempDir dir;
  const auto tool = dir.write("system_profiler", "not executable");
  EXPECT_EQ(runSystemProfile({tool, noBus}), std::nullopt);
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

TEST(SystemProfile, WithoutTheToolTheReportComesFromTheDeviceList) {
  const auto oneDock = [] { return std::optional(std::vector{router("0-0", "0x3171", "Korvane", "Dock")}); };
  const auto report = runSystemProfile({"/nonexistent/system_profiler", oneDock});
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->at("SPThunderboltDataType").at(0).at("vendor_id_key"), "0x3171");
  EXPECT_EQ(runSystemProfile({"/nonexistent/system_profiler", noBus}), std::nullopt);
}

}  // namespace
}  // namespace korvane
