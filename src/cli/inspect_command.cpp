// korvane-vad inspect FILE: what is in a BIN file and what updating with it would take,
// without a dock.
#include "cli/bin_inspection.h"
#include "cli/commands.h"
#include "update/bin_file.h"
#include "update/update_texts.h"

namespace korvane::cli {
namespace {

// Keys that need the key-block layout are written as JSON null when publicKeyLength is 0, so a
// file too short to hold the blocks still yields a document with every key present.
void fillDocument(const BinInspection& info, Output& out) {
  auto& doc = out.document();
  doc["file_length"] = info.fileLength;
  doc["header"] = "0x" + info.headerHex;
  doc["header_valid"] = info.headerValid;
  // Null means an update would accept the file; otherwise it carries the reason for refusing it.
  doc["refusal"] = info.refusal ? nlohmann::json(*info.refusal) : nlohmann::json(nullptr);
  const bool laidOut = info.publicKeyLength != 0;  // false: too short to hold the two key blocks
  const auto known = [laidOut](const auto& value) { return laidOut ? nlohmann::json(value) : nlohmann::json(nullptr); };
  doc["public_key_length"] = known(info.publicKeyLength);
  doc["signature_length"] = known(info.signatureLength);
  doc["image_length"] = known(info.imageLength);
  doc["blocks"] = known(info.blocks);
  doc["repeat_blocks"] = known(info.repeatBlocks);
  doc["transfers"] = known(info.transfers);
  doc["image_sha256"] = known(info.imageSha256);
  doc["public_key_sha256"] = known(info.publicKeySha256);
}

// Prints the same facts as fillDocument, but stops after the header lines for a file too short to
// lay out.
void printText(const BinInspection& info, Output& out) {
  out.line("File length:        " + std::to_string(info.fileLength) + " bytes");
  out.line("Header:             " + info.headerHex + (info.headerValid ? " (valid)" : " (not a BIN header)"));
  if (info.publicKeyLength == 0) return;
  out.line("Public-key block:   " + std::to_string(info.publicKeyLength) + " bytes");
  out.line("Signature block:    " + std::to_string(info.signatureLength) + " bytes");
  out.line("Firmware image:     " + std::to_string(info.imageLength) + " bytes");
  out.line("64-byte blocks:     " + std::to_string(info.blocks) + " (" + std::to_string(info.repeatBlocks) +
           " sent in the 4-byte repeat form)");
  out.line("Transfers:          " + std::to_string(info.transfers) + " control transfers for a whole update");
  out.line("Image SHA-256:      " + info.imageSha256);
  out.line("Public-key SHA-256: " + info.publicKeySha256);
}

}  // namespace

// The file is named in the document before loading, so even a failed load reports which file it
// was.
ExitCode inspectCommand(const InspectOptions& options, Output& out) {
  out.step(steps::kCheckFile);
  out.document()["file"] = options.file;
  const auto load = loadBinFile(options.file);
  // The load failure's message puts the fixed title on one line and the loader's own error on the
  // next.
  if (!load.bytes) {
    return out.fail(failureAt(FailureCode::fileRefused, steps::kCheckFile,
                              std::string(update_texts::kLoadFailedTitle) + "\n" + load.error));
  }
  // The document and the text are filled before the refusal check, so a refused file still shows
  // its layout alongside the fileRefused failure.
  const auto info = inspectBin(*load.bytes);
  fillDocument(info, out);
  printText(info, out);
  if (info.refusal) {
    return out.fail(
        failureAt(FailureCode::fileRefused, steps::kCheckFile, "An update would refuse this file: " + *info.refusal));
  }
  return ExitCode::Success;
}

}  // namespace korvane::cli
