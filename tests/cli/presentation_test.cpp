// The command line's presentation pieces: device choice, progress lines and the JSON rule
// that nothing but the document reaches standard output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/device_selection.h"
#include "cli/output.h"
#include "cli/progress_display.h"

namespace korvane::cli {
namespace {

// A FILE* whose contents a test can read back.
class CapturedStream {
 public:
  CapturedStream() : file_(std::tmpfile()) {}
  ~CapturedStream() { std::fclose(file_); }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  std::FILE* get() const { return file_; }
  std::string text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string all;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) all.append(buffer, n);
    return all;
  }

 private:
  std::FILE* file_;
};

USBDevice device(std::uint64_t id, std::string location) {
  USBDevice d;
  d.id = id;
  d.location = std::move(location);
  return d;
}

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
    ASSERT_EQ(choice.device.has_value(), c.chosen.has_value()) << c.name;
    if (c.chosen) {
      EXPECT_EQ(choice.device->id, *c.chosen) << c.name;
    }
  }
  EXPECT_EQ(chooseController({}, "").message, "No dock detected.");
}

TEST(Progress, WithoutATerminalPrintsOneLinePerTenPercent) {
  CapturedStream err;
  ProgressDisplay display(err.get(), false, "0100");
  display.report("Sending SFWi data", 1.0);
  for (int i = 0; i < 100; ++i) display.report("Writing SFWd chunk:" + std::to_string(i), i);
  display.report("Update SFWs secure data:0", 99.0);
  display.report("secure_update complete SUCCESS", 100.0);
  display.finish();
  const std::string text = err.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11) << text;
  EXPECT_EQ(text.find("Updating firmware from version: 0100 (1%)\n"), 0U) << text;
  EXPECT_NE(text.find("Updating firmware from version: 0100 (50%)\n"), std::string::npos);
  EXPECT_NE(text.find("Finalizing update...\n"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(Progress, OnATerminalRedrawsOneBar) {
  CapturedStream err;
  ProgressDisplay display(err.get(), true, "0100");
  display.report("Writing SFWd chunk:0", 0.0);
  display.report("Writing SFWd chunk:5", 50.0);
  display.finish();
  const std::string text = err.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_NE(text.find("50% Writing SFWd chunk:5"), std::string::npos);
}

TEST(Progress, OnATerminalRedrawsOnlyWhatChanged) {
  CapturedStream err;
  ProgressDisplay display(err.get(), true, "0100");
  display.report("Update SFWs secure data:0", 99.0);
  display.report("Update SFWs secure data:0", 99.4);  // the same whole percent and status
  display.report("Update SFWs secure data:1", 99.0);
  display.finish();
  const std::string text = err.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2) << text;
  EXPECT_NE(text.find("99% Update SFWs secure data:1"), std::string::npos);
}

TEST(OutputModes, JsonModeWritesOnlyTheDocumentToStandardOutput) {
  CapturedStream out;
  CapturedStream err;
  Output output(true, out.get(), err.get());
  output.line("a text line");
  output.document()["version"] = "1234";
  EXPECT_EQ(output.fail(ExitCode::NoDock, "No dock detected."), ExitCode::NoDock);
  EXPECT_EQ(output.finish(ExitCode::NoDock), 3);
  const auto doc = nlohmann::json::parse(out.text());
  EXPECT_EQ(doc["exit_code"], 3);
  EXPECT_EQ(doc["ok"], false);
  EXPECT_EQ(doc["error"], "No dock detected.");
  EXPECT_EQ(doc["version"], "1234");
  EXPECT_EQ(err.text(), "");
}

TEST(OutputModes, TextModeSendsProblemsToStandardError) {
  CapturedStream out;
  CapturedStream err;
  Output output(false, out.get(), err.get());
  output.line("Current version: 1234.");
  output.fail(ExitCode::Failed, "Failed to read device version.");
  EXPECT_EQ(output.finish(ExitCode::Failed), 1);
  EXPECT_EQ(out.text(), "Current version: 1234.\n");
  EXPECT_EQ(err.text(), "Failed to read device version.\n");
}

}  // namespace
}  // namespace korvane::cli
