// The command line's presentation pieces: device choice, the progress line, and the JSON rule
// that nothing but the document (or the events) reaches standard output.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/device_selection.h"
#include "cli/output.h"
#include "cli/progress_line.h"
#include "cli/status_line.h"

namespace korvane::cli {
namespace {

// A FILE* whose contents a test can read back.
class CapturedStream {
 public:
  // The temporary file is removed when closed in the destructor.
  CapturedStream() : file_(std::tmpfile()) {}
  ~CapturedStream() { std::fclose(file_); }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  std::FILE* get() const { return file_; }
  std::string text() const {
    // Flushes pending writes before rewinding so they are read back. Reading stops at end of file,
    // so later writes append and text() can be called again.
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

// Sets only id and location on an otherwise default USBDevice.
USBDevice device(std::uint64_t id, std::string location) {
  USBDevice d;
  d.id = id;
  d.location = std::move(location);
  return d;
}

// Expects the only attached controller when `wanted` is empty, and a usage error when there are
// several. A name matches a full location or an ID in hex or decimal (8194 is 0x2002); a prefix of
// a location matches nothing.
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
    // Stops the case before dereferencing a device that is absent.
    ASSERT_EQ(choice.device.has_value(), c.chosen.has_value()) << c.name;
    if (c.chosen) {
      EXPECT_EQ(choice.device->id, *c.chosen) << c.name;
    }
  }
  EXPECT_EQ(chooseController({}, "").message, "No dock detected.");
}

// A clock the test moves by hand.
struct ManualClock {
  std::chrono::steady_clock::time_point now{};
  Clock clock() {
    return [this] { return now; };
  }
};

// As the status-line cases show, the fields are: whether the stream is a terminal, whether it is
// dumb, and the width in columns.
constexpr TerminalKind kNoTerminal{false, false, 80};
constexpr TerminalKind kTerminal{true, false, 80};
constexpr TerminalKind kDumbTerminal{true, true, 80};

// The reports the update sequence gives, as values.
ProgressReport opening(std::size_t total) { return {"Sending SFWi data", 1.0, UpdateStage::opening, 0, total}; }
ProgressReport chunk(std::size_t i, double percent, std::size_t total) {
  return {"Writing SFWd chunk:" + std::to_string(i), percent, UpdateStage::streaming, i, total};
}
ProgressReport signing(std::size_t piece, std::size_t total) {
  return {"Update SFWs secure data:" + std::to_string(piece), 99.0, UpdateStage::signing, total, total, piece};
}
ProgressReport done(std::size_t total) {
  return {"secure_update complete SUCCESS", 100.0, UpdateStage::done, total, total, 12};
}

// Not a terminal, so each update is a full line ending in a newline, with no carriage returns or
// escape codes.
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
  EXPECT_EQ(text.find("Updating firmware from version: 0100 (1%, block 0 of 100)\n"), 0U) << text;
  EXPECT_NE(text.find("Updating firmware from version: 0100 (50%, block 50 of 100)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Finalizing update..."), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

// Two carriage returns, one per report, plus one newline from finish().
TEST(Progress, OnATerminalRedrawsOneLineWithRateAndTimeLeft) {
  CapturedStream err;
  StatusLine line(err.get(), kTerminal);
  ManualClock time;
  ProgressDisplay display(line, "0100", 10, time.clock());
  display.report(chunk(0, 0.0, 10));
  time.now += std::chrono::seconds(1);
  display.report(chunk(5, 50.0, 10));
  display.finish();
  const std::string text = err.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // 5 blocks of 64 bytes in one second; 5 blocks to go.
  EXPECT_NE(text.find("(50%, block 5 of 10, 320 B/s, 1 s left)"), std::string::npos) << text;
}

// `once` is the output after the first report. The identical second report writes nothing, and the
// third keeps 0% and comes only 10 ms later, so it is not redrawn either.
TEST(Progress, RedrawsOnlyWhenTheLineChanges) {
  CapturedStream err;
  StatusLine line(err.get(), kTerminal);
  ManualClock time;
  ProgressDisplay display(line, "0100", 1000, time.clock());
  display.report(chunk(0, 0.0, 1000));
  const auto once = err.text();
  display.report(chunk(0, 0.0, 1000));
  time.now += std::chrono::milliseconds(10);
  display.report(chunk(1, 0.0, 1000));  // same percent, too soon: not redrawn
  EXPECT_EQ(err.text(), once);
}

// On a terminal, a printed line first clears the status with \r and ESC[K and then redraws it. A
// dumb terminal blanks the status with nine spaces, the length of "working 1". With no terminal,
// only the printed line appears. Showing the same text twice writes it once, and end() closes with
// a newline.
TEST(StatusLineTest, ALinePrintedMeanwhileClearsTheStatusAndRedrawsIt) {
  struct Case {
    const char* name;
    TerminalKind kind;
    const char* expected;
  } const cases[] = {
      {"terminal", kTerminal, "\rworking 1\x1b[K\r\x1b[Ka protocol line\n\rworking 1\rworking 2\x1b[K\n"},
      {"dumb terminal", kDumbTerminal, "\rworking 1\r         \ra protocol line\n\rworking 1\rworking 2\n"},
      {"no terminal", kNoTerminal, "a protocol line\n"},
  };
  for (const auto& c : cases) {
    CapturedStream err;
    StatusLine line(err.get(), c.kind);
    line.show("working 1");
    line.print("a protocol line");
    line.show("working 2");
    line.show("working 2");
    line.end();
    EXPECT_EQ(err.text(), c.expected) << c.name;
  }
}

TEST(StatusLineTest, NeverWiderThanTheTerminal) {
  CapturedStream err;
  StatusLine line(err.get(), TerminalKind{true, true, 20});
  line.show(std::string(50, 'x'));
  // With a width of 20, at most 19 characters are shown.
  EXPECT_EQ(err.text(), "\r" + std::string(19, 'x'));
}

TEST(DurationText, WholeSecondsThenMinutes) {
  // Values under one second round up to 1 s; over a minute, seconds are zero-padded to two digits.
  EXPECT_EQ(durationText(0.2), "1 s");
  EXPECT_EQ(durationText(185), "3 min 05 s");
}

TEST(Progress, OnATerminalRedrawsOnlyWhatChanged) {
  CapturedStream err;
  StatusLine line(err.get(), TerminalKind{true, false, 200});
  const auto now = std::chrono::steady_clock::now();
  // The clock is frozen, so time never allows a redraw; only a change in the shown line does.
  ProgressDisplay display(line, "0100", 100, [now] { return now; });
  display.report(chunk(50, 50.0, 100));
  // 50.4 shows as the same 50% with the same block, so nothing is redrawn; two carriage returns
  // remain in total.
  display.report(chunk(50, 50.4, 100));  // the same whole percent, the same moment
  display.report(chunk(51, 51.0, 100));
  const std::string text = err.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2) << text;
  EXPECT_NE(text.find("51%, block 51 of 100"), std::string::npos) << text;
}

TEST(OutputModes, JsonModeWritesOnlyTheDocumentToStandardOutput) {
  CapturedStream out;
  CapturedStream err;
  StatusLine line(err.get(), kNoTerminal);
  // In JSON mode, line() text and step() leave stdout untouched, and the error stream stays empty.
  Output output(OutputMode::Json, false, line, out.get());
  output.setCommand("version");
  output.line("a text line");
  output.step(steps::kFindController);
  output.document()["version"] = "0x1234";
  EXPECT_EQ(output.fail(failureAt(FailureCode::noDock, steps::kFindController, "No dock detected.")), ExitCode::NoDock);
  EXPECT_EQ(output.finish(ExitCode::NoDock), 3);
  // Any stray output before or after the document makes this parse throw.
  const auto doc = nlohmann::json::parse(out.text());
  EXPECT_EQ(doc["schema"], kJsonSchemaVersion);
  EXPECT_EQ(doc["tool"]["name"], "korvane-vad");
  EXPECT_EQ(doc["command"], "version");
  EXPECT_EQ(doc["exit_code"], 3);
  EXPECT_EQ(doc["ok"], false);
  EXPECT_EQ(doc["error"]["code"], "no-dock");
  EXPECT_EQ(doc["error"]["step"], "find-controller");
  EXPECT_EQ(doc["error"]["message"], "No dock detected.");
  EXPECT_EQ(doc["version"], "0x1234");
  EXPECT_EQ(err.text(), "");
}

TEST(OutputModes, JsonLinesModeWritesOneEventPerLineAndTheResultLast) {
  CapturedStream out;
  CapturedStream err;
  StatusLine line(err.get(), kNoTerminal);
  // Expects the step, the progress event and the result, one JSON object per line.
  Output output(OutputMode::JsonLines, false, line, out.get());
  output.setCommand("update");
  output.step(steps::kCheckFile);
  output.event("progress", {{"percent", 1}});
  output.finish(ExitCode::Success);
  std::vector<nlohmann::json> events;
  std::istringstream lines(out.text());
  for (std::string text; std::getline(lines, text);) events.push_back(nlohmann::json::parse(text));
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[0]["event"], "step");
  EXPECT_EQ(events[0]["step"], "check-file");
  EXPECT_EQ(events[1]["percent"], 1);
  EXPECT_EQ(events[2]["event"], "result");
  EXPECT_EQ(events[2]["ok"], true);
  for (const auto& e : events) EXPECT_EQ(e["command"], "update");
}

TEST(OutputModes, TextModeSendsProblemsToStandardErrorEvenWhenQuiet) {
  CapturedStream out;
  CapturedStream err;
  StatusLine line(err.get(), kNoTerminal);
  // Quiet: the note is dropped, while the result line and the failure are still written.
  Output output(OutputMode::Text, true, line, out.get());
  output.line("Current version: 1234.");
  output.note("Protocol log: somewhere");
  output.fail(failureAt(FailureCode::noReply, steps::kReadVersion, "Failed to read device version."));
  EXPECT_EQ(output.finish(ExitCode::Failed), 1);
  EXPECT_EQ(out.text(), "Current version: 1234.\n");
  EXPECT_EQ(err.text(), "Failed to read device version.\n");
}

}  // namespace
}  // namespace korvane::cli
