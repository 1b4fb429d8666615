// Where a command's results go. Text mode: result lines on standard output, notes and
// problems on standard error. JSON mode: nothing but one JSON document on standard output,
// printed once by finish(). JSON-lines mode: one JSON event per line on standard output as
// the command goes, the last of them the result (the same document as JSON mode gives).
// Every document and event carries `schema`, `tool` and `command`.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/exit_codes.h"
#include "cli/failure.h"
#include "cli/status_line.h"

namespace korvane::cli {

// The version of the documents' layout: raised when a field changes meaning or goes.
inline constexpr int kJsonSchemaVersion = 1;
inline constexpr const char* kProgramName = "korvane-vad";

enum class OutputMode { Text, Json, JsonLines };

class Output {
 public:
  Output(OutputMode mode, bool quiet, StatusLine& err, std::FILE* out = stdout);

  bool json() const { return mode_ != OutputMode::Text; }
  bool jsonLines() const { return mode_ == OutputMode::JsonLines; }
  bool quiet() const { return quiet_; }
  StatusLine& err() { return err_; }

  // Names the command in the document and in every event; null until set.
  void setCommand(std::string_view command);
  // One result line (text mode only).
  void line(std::string_view text);
  // A note for the person at the terminal: standard error, unless --quiet.
  void note(std::string_view text);
  // A question for the person at the terminal (standard error, no line feed).
  void prompt(std::string_view text);
  // The JSON document's fields; harmless to fill in text mode.
  nlohmann::json& document() { return document_; }
  // One event line (JSON-lines mode only): `event` plus the given fields.
  void event(std::string_view name, nlohmann::json fields = nlohmann::json::object());
  // Starts a step: an event in JSON-lines mode, nothing otherwise.
  void step(std::string_view name);

  // Records a failure: the message goes to standard error (text mode, even with --quiet) or
  // into the document's "error" object. The first failure's code, step and task stand; the
  // messages of later ones are added to its message. Returns the exit status it means.
  ExitCode fail(Failure failure);
  // The same with the exit status given (143 for an update stopped by SIGTERM).
  ExitCode fail(Failure failure, ExitCode code);

  // The code of the first failure recorded, if any.
  std::optional<FailureCode> failureCode() const { return failure_ ? std::optional(failure_->code) : std::nullopt; }

  // Ends the command: in the JSON modes prints the document with "ok" and "exit_code".
  int finish(ExitCode code);

 private:
  nlohmann::json stamped(nlohmann::json fields) const;
  void writeOut(const std::string& text);

  OutputMode mode_;
  bool quiet_;
  StatusLine& err_;
  std::FILE* out_;
  nlohmann::json command_ = nullptr;
  nlohmann::json document_ = nlohmann::json::object();
  std::optional<Failure> failure_;
};

}  // namespace korvane::cli
