// Choosing the controller: the only one, or the one --device names.
#include <gtest/gtest.h>

#include <string>

#include "cli/device_selection.h"

namespace korvane::cli {
namespace {

// Sets only id and location; every other USBDevice field keeps its default.
USBDevice device(std::uint64_t id, std::string location) {
  USBDevice d;
  d.id = id;
  d.location = std::move(location);
  return d;
}

// An empty `wanted` takes the single controller, and several without a choice is a usage error. A
// name matches a whole location exactly, or an ID in hex with 0x or in decimal (8194 is 0x2002).
TEST(DeviceChoice, TakesTheOnlyControllerOrTheNamedOne) {
  const std::vector<USBDevice> two{device(0x1001, "1-2"), device(0x2002, "3-1.4")};
  struct Case {
    const char* name;
    std::vector<USBDevice> attached;
    std::string wanted;
    std::optional<std::uint64_t> chosen;
    ExitCode problem;
  } const cases[] = {
      {"none attached", {}, "", std::nullopt, ExitCode::NoDock},
      {"one attached", {device(7, "1-1")}, "", 7, ExitCode::Success},
      {"several and no choice", two, "", std::nullopt, ExitCode::Usage},
      {"by location", two, "3-1.4", 0x2002, ExitCode::Success},
      {"by hexadecimal ID", two, "0x0000000000001001", 0x1001, ExitCode::Success},
      {"by decimal ID", two, "8194", 0x2002, ExitCode::Success},
      {"a location prefix is no match", two, "3-1", std::nullopt, ExitCode::NoDock},
      {"unknown", two, "9-9", std::nullopt, ExitCode::NoDock},
      {"named but none attached", {}, "1-2", std::nullopt, ExitCode::NoDock},
  };
  for (const auto& c : cases) {
    const auto choice = chooseController(c.attached, c.wanted);
    EXPECT_EQ(choice.problem, c.problem) << c.name;
    // ASSERT stops the case before dereferencing a device that is absent.
    ASSERT_EQ(choice.device.has_value(), c.chosen.has_value()) << c.name;
    if (c.chosen) {
      EXPECT_EQ(choice.device->id, *c.chosen) << c.name;
    }
  }
  // The message chooseController gives when nothing is attached.
  EXPECT_EQ(chooseController({}, "").message, "No dock detected.");
}

}  // namespace
}  // namespace korvane::cli
