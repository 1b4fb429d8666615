#include <umockdev.h>

#include <gtest/gtest.h>

#include "update/find_item.h"
#include "update/system_profile.h"
#include "update/thunderbolt_report.h"

namespace korvane {
namespace {

// A testbed of umockdev's: while it lives, libsystemd in this process sees its /sys.
class ThunderboltTestbed : public ::testing::Test {
 protected:
  void SetUp() override { testbed_ = umockdev_testbed_new(); }
  void TearDown() override {
    if (testbed_ != nullptr) g_object_unref(testbed_);
  }

  void addRouter(const char* name, const char* vendor, const char* vendorName, const char* deviceName) {
    gchar* path =
        umockdev_testbed_add_device(testbed_, "thunderbolt", name, nullptr, "vendor", vendor, "vendor_name", vendorName,
                                    "device", "0x1234\n", "device_name", deviceName, nullptr, nullptr);
    ASSERT_NE(path, nullptr) << name;
    g_free(path);
  }

  UMockdevTestbed* testbed_ = nullptr;
};

TEST_F(ThunderboltTestbed, ListsTheSubsystemsDevicesWithTheirAttributes) {
  addRouter("0-0", "0x8086\n", "Intel\n", "Host\n");
  addRouter("0-1", "0x3171\n", "Korvane\n", "Dock\n");
  gchar* other = umockdev_testbed_add_device(testbed_, "usb", "1-1", nullptr, "idVendor", "0451", nullptr, nullptr);
  g_free(other);

  const auto devices = listThunderboltDevices();
  ASSERT_TRUE(devices.has_value());
  ASSERT_EQ(devices->size(), 2u);
  std::map<std::string, std::map<std::string, std::string>> byName;
  for (const auto& device : *devices) byName[device.sysname] = device.attributes;
  EXPECT_EQ(byName.at("0-1").at("vendor"), "0x3171");
  EXPECT_EQ(byName.at("0-1").at("vendor_name"), "Korvane");
  EXPECT_EQ(byName.at("0-0").at("device_name"), "Host");
  EXPECT_FALSE(byName.at("0-0").contains("unique_id"));
}

// Without the report tool, the dock lookup reads the bus the device manager lists.
TEST_F(ThunderboltTestbed, TheReportWithoutTheToolFindsTheDock) {
  addRouter("0-0", "0x8086\n", "Intel\n", "Host\n");
  addRouter("0-1", "0x3171\n", "Korvane\n", "Dock\n");
  const auto report = runSystemProfile({"/nonexistent/system_profiler"});
  ASSERT_TRUE(report.has_value());
  const auto dock = findItemFromDict(*report, ReportCriteria{{"vendor_id_key", "0x3171"}});
  ASSERT_TRUE(dock.has_value()) << report->dump();
  EXPECT_EQ(dock->at("device_name_key"), "Dock");
}

TEST_F(ThunderboltTestbed, NoThunderboltBusGivesAnEmptyList) {
  const auto devices = listThunderboltDevices();
  ASSERT_TRUE(devices.has_value());
  EXPECT_TRUE(devices->empty());
}

}  // namespace
}  // namespace korvane
