/*
 * Sends a command's results to standard output as plain lines, one JSON document or JSON-lines
 * events, and sends notes, prompts and errors through the StatusLine on standard error. Every JSON
 * output passes through stamped(), which adds schema, tool and command to the given fields. fail()
 * keeps the first failure, appends the messages of later ones to it, and mirrors it into the
 * document's "error" field. finish() prints the collected document once in the JSON modes.
 * setCommand has to come before any event or finish, since stamped() reads command_ at the moment
 * it is called.
 */
#include "cli/output.h"

#include <algorithm>

#include "log/plain_text.h"
#include "log/program_version.h"

namespace korvane::cli {

Output::Output(OutputMode mode, bool quiet, StatusLine& err, std::FILE* out)
    : mode_(mode), quiet_(quiet), err_(err), out_(out) {}

// A failed write (a closed pipe, a terminal that went away) is not the command's failure.
void Output::writeOut(const std::string& text) {
  std::string buffer = plainText(text);
  buffer.push_back('\n');
  std::fwrite(buffer.data(), 1, buffer.size(), out_);
  std::fflush(out_);
  // Clearing the error flag keeps one failed write from sticking to the stream, so later writes
  // are still attempted.
  std::clearerr(out_);
}

namespace {

// Every line of an error message starts with the program's name, as the shell's tools do, so
// that a script's log tells whose error it is.
std::string errorLines(std::string_view message) {
  std::string text;
  // Using <= turns every segment into a line, including an empty last one. For "a\nb" this gives
  // "korvane-vad: a" and "korvane-vad: b"; for "a\n" it gives a second line holding only the
  // prefix; for an empty message it gives one prefix-only line.
  for (std::size_t start = 0; start <= message.size();) {
    const auto end = std::min(message.find('\n', start), message.size());
    if (!text.empty()) text += '\n';
    text.append(kProgramName).append(": ").append(message.substr(start, end - start));
    start = end + 1;
  }
  return text;
}

}  // namespace

nlohmann::json Output::stamped(nlohmann::json fields) const {
  fields["schema"] = kJsonSchemaVersion;
  fields["tool"] = {
      {"name", kProgramName}, {"version", std::string(programVersion())}, {"build", std::string(programBuild())}};
  fields["command"] = command_;
  return fields;
}

void Output::setCommand(std::string_view command) { command_ = std::string(command); }

void Output::line(std::string_view text) {
  if (!json()) writeOut(std::string(text));
}

void Output::note(std::string_view text) {
  if (!quiet_) err_.print(text);
}

void Output::prompt(std::string_view text) { err_.write(text); }

void Output::event(std::string_view name, nlohmann::json fields) {
  if (!jsonLines()) return;
  fields["event"] = std::string(name);
  // Compact, on one line, ASCII-escaped, with invalid UTF-8 replaced instead of throwing, so one
  // event is always exactly one output line.
  writeOut(stamped(std::move(fields)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
}

void Output::step(std::string_view name) { event("step", {{"step", std::string(name)}}); }

ExitCode Output::fail(Failure failure) {
  const ExitCode code = exitCodeFor(failure.code);
  return fail(std::move(failure), code);
}

ExitCode Output::fail(Failure failure, ExitCode code) {
  // Errors use err_.print and not note(), so in text mode they reach standard error even with
  // --quiet.
  if (!json()) err_.print(errorLines(failure.message));
  // A later failure keeps the first one's code, step and task and only extends its message;
  // "error" is rebuilt from the merged failure each time.
  if (failure_) {
    failure_->message += "\n" + failure.message;
  } else {
    failure_ = std::move(failure);
  }
  document_["error"] = failureJson(*failure_);
  return code;
}

int Output::finish(ExitCode code) {
  if (json()) {
    // stamped() takes its argument by value, so document_ itself stays unstamped.
    auto doc = stamped(document_);
    doc["exit_code"] = toInt(code);
    doc["ok"] = code == ExitCode::Success;
    // The "error" key is always present: null when no failure was recorded.
    if (!doc.contains("error")) doc["error"] = nullptr;
    if (jsonLines()) {
      doc["event"] = "result";
      writeOut(doc.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
    } else {
      writeOut(doc.dump(2, ' ', true, nlohmann::json::error_handler_t::replace));
    }
  }
  return toInt(code);
}

}  // namespace korvane::cli
