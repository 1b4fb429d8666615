// Why a run did not succeed, as one stable machine-readable word per family of failure.
// The command line prints the word in its JSON documents; people read the message that
// goes with it. The words never change once published: scripts compare them.
#pragma once

#include <string_view>

namespace korvane {

enum class FailureCode {
  none,                // no failure
  usage,               // the command line itself is wrong
  noDock,              // no controller is attached
  permissionDenied,    // a controller is attached but this user may not open it
  fileRefused,         // the BIN file was refused before anything was sent
  controllerRefused,   // the controller answered a task with a failure result code
  noReply,             // a task got no reply (lost or short reply, poll gave up)
  stoppedAnswering,    // the controller is attached but its transfers time out
  unplugged,           // the controller left the bus during the run
  interrupted,         // a signal or the user stopped the run
  busyElsewhere,       // another process is updating this dock
  declined,            // the user answered no to the confirmation question
  noCatalog,           // a catalog command without a catalog configured
  catalogUnreachable,  // the catalog could not be fetched
  catalogInvalid,      // the catalog was fetched but is not a catalog this program reads
  catalogSignature,    // catalog keys are installed and none verifies the catalog's signature
  noFirmware,          // the catalog has no firmware for the dock
  downloadFailed,      // the firmware could not be downloaded
  checksumMismatch,    // the downloaded firmware's size or SHA-256 is not the catalog's
  keyMismatch,         // the downloaded firmware's public key is not the one the catalog names
  failed,              // any other failure
};

constexpr std::string_view failureCodeName(FailureCode code) {
  switch (code) {
    case FailureCode::none: return "none";
    case FailureCode::usage: return "usage";
    case FailureCode::noDock: return "no-dock";
    case FailureCode::permissionDenied: return "permission-denied";
    case FailureCode::fileRefused: return "file-refused";
    case FailureCode::controllerRefused: return "controller-refused";
    case FailureCode::noReply: return "no-reply";
    case FailureCode::stoppedAnswering: return "stopped-answering";
    case FailureCode::unplugged: return "unplugged";
    case FailureCode::interrupted: return "interrupted";
    case FailureCode::busyElsewhere: return "busy-elsewhere";
    case FailureCode::declined: return "declined";
    case FailureCode::noCatalog: return "no-catalog";
    case FailureCode::catalogUnreachable: return "catalog-unreachable";
    case FailureCode::catalogInvalid: return "catalog-invalid";
    case FailureCode::catalogSignature: return "catalog-signature";
    case FailureCode::noFirmware: return "no-firmware";
    case FailureCode::downloadFailed: return "download-failed";
    case FailureCode::checksumMismatch: return "checksum-mismatch";
    case FailureCode::keyMismatch: return "key-mismatch";
    case FailureCode::failed: return "failed";
  }
  return "failed";
}

}  // namespace korvane
