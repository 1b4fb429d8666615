// Where a command's results go. In text mode, result lines go to standard output and
// problems to standard error. In JSON mode nothing but one JSON document reaches standard
// output: the command fills the document and finish() prints it once, with the outcome.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/exit_codes.h"
#include "update/failure_code.h"

namespace korvane::cli {

class Output {
 public:
  Output(bool json, std::FILE* out = stdout, std::FILE* err = stderr);

  bool json() const { return json_; }

  // One result line (text mode only).
  void line(std::string_view text);
  // A note for the person at the terminal: standard error in both modes.
  void note(std::string_view text);
  // A question for the person at the terminal (standard error, no line feed).
  void prompt(std::string_view text);
  // The JSON document's fields (JSON mode); harmless to fill in text mode.
  nlohmann::json& document() { return document_; }

  // Records a failure: the message goes to standard error (text mode) or into the
  // document's "error" field (JSON mode), with the machine-readable reason in "code" (the
  // first failure's; without one, the exit status's family). Returns `code` for the
  // caller to pass on.
  ExitCode fail(ExitCode code, std::string_view message);
  ExitCode fail(ExitCode code, FailureCode reason, std::string_view message);

  // Ends the command: in JSON mode prints the document with "exit_code" and "ok".
  int finish(ExitCode code);

 private:
  bool json_;
  std::FILE* out_;
  std::FILE* err_;
  nlohmann::json document_ = nlohmann::json::object();
  std::string errorText_;
  FailureCode reason_ = FailureCode::none;
};

}  // namespace korvane::cli
