/*
 * Turns a RunFailure into one sentence chosen by its code, naming the failed task with its block
 * or piece number and, for a refusal, the controller's result code in hexadecimal; codes without a
 * case give empty text.
 */
#include "update/failure_text.h"

#include <cstdio>

namespace korvane {
namespace {

// "SFWd (block 3)", "SFWs (piece 7)", or just the task.
std::string taskPlace(const RunFailure& failure) {
  if (failure.task.empty()) return "a task";
  if (!failure.block) return failure.task;
  // Only SFWd counts blocks; any other task with a number is counted in pieces.
  const char* unit = failure.task == "SFWd" ? "block" : "piece";
  return failure.task + " (" + unit + " " + std::to_string(*failure.block) + ")";
}

std::string resultText(unsigned code) {
  char text[8];
  // Upper-case hexadecimal without padding: 26 gives "0x1A".
  std::snprintf(text, sizeof text, "0x%X", code);
  return text;
}

}  // namespace

std::string failureReasonText(const RunFailure& failure) {
  switch (failure.code) {
    case FailureCode::controllerRefused:
      return "The controller refused " + taskPlace(failure) +
             (failure.resultCode ? " with result code " + resultText(*failure.resultCode) : std::string()) + ".";
    case FailureCode::noReply: return "The controller gave no reply to " + taskPlace(failure) + ".";
    case FailureCode::stoppedAnswering:
      return "The dock stopped answering during " + taskPlace(failure) + ": it is attached but its transfers time out.";
    case FailureCode::unplugged: return "The dock was unplugged during " + taskPlace(failure) + ".";
    case FailureCode::interrupted:
      // An interruption naming no task is reported as a stop before flashing.
      if (failure.task.empty()) return "The update was stopped before flashing; the dock was not changed.";
      return "The update was interrupted at " + taskPlace(failure) + ".";
    case FailureCode::fileRefused: return "The BIN file was refused before anything was sent.";
    default: return {};
  }
}

}  // namespace korvane
