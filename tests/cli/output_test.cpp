// Where results go: nothing but the document (or the events) on standard output in the JSON
// modes, problems on standard error in text mode.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "cli/output.h"
#include "cli/status_line.h"
#include "support/captured_stream.h"
#include "support/terminal_kinds.h"

namespace korvane::cli {
namespace {

using testing::CapturedStream;
using testing::kNoTerminal;

// In JSON mode, line() text and step() leave stdout untouched, and nothing reaches the error
// stream either.
TEST(OutputModes, JsonModeWritesOnlyTheDocumentToStandardOutput) {
  CapturedStream out;
  CapturedStream err;
  StatusLine line(err.get(), kNoTerminal);
  Output output(OutputMode::Json, false, line, out.get());
  output.setCommand("version");
  output.line("a text line");
  output.step(steps::kFindController);
  output.document()["version"] = "0x1234";
  // fail() returns the exit code that belongs to the failure code, NoDock for noDock.
  EXPECT_EQ(output.fail(failureAt(FailureCode::noDock, steps::kFindController, "No dock detected.")), ExitCode::NoDock);
  // finish() gives the numeric process exit status, 3 for NoDock.
  EXPECT_EQ(output.finish(ExitCode::NoDock), 3);
  // parse throws if stdout holds anything besides one JSON document.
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

// Expects three lines in order: the step event, the progress event and the final result.
TEST(OutputModes, JsonLinesModeWritesOneEventPerLineAndTheResultLast) {
  CapturedStream out;
  CapturedStream err;
  StatusLine line(err.get(), kNoTerminal);
  Output output(OutputMode::JsonLines, false, line, out.get());
  output.setCommand("update");
  output.step(steps::kCheckFile);
  output.event("progress", {{"percent", 1}});
  output.finish(ExitCode::Success);
  std::vector<nlohmann::json> events;
  std::istringstream lines(out.text());
  // Each line must parse as JSON on its own.
  for (std::string text; std::getline(lines, text);) events.push_back(nlohmann::json::parse(text));
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[0]["event"], "step");
  EXPECT_EQ(events[0]["step"], "check-file");
  EXPECT_EQ(events[1]["percent"], 1);
  EXPECT_EQ(events[2]["event"], "result");
  EXPECT_EQ(events[2]["ok"], true);
  // Every event, the result included, carries the command set at the start.
  for (const auto& e : events) EXPECT_EQ(e["command"], "update");
}

TEST(OutputModes, TextModeSendsProblemsToStandardErrorEvenWhenQuiet) {
  CapturedStream out;
  CapturedStream err;
  StatusLine line(err.get(), kNoTerminal);
  // Quiet is on: the note is dropped, but the result line still reaches stdout.
  Output output(OutputMode::Text, true, line, out.get());
  output.line("Current version: 1234.");
  output.note("Protocol log: somewhere");
  // The two-line message checks that each line gets the program-name prefix.
  output.fail(failureAt(FailureCode::noReply, steps::kReadVersion, "Failed to read device version.\nTry again."));
  EXPECT_EQ(output.finish(ExitCode::Failed), 1);
  EXPECT_EQ(out.text(), "Current version: 1234.\n");
  // Every line of the error names the program.
  EXPECT_EQ(err.text(), "korvane-vad: Failed to read device version.\nkorvane-vad: Try again.\n");
}

}  // namespace
}  // namespace korvane::cli
