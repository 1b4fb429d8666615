// What the launcher tells about a virtual dock once the command has ended: a summary of the
// transfers it saw, and the transfer log (one line per transfer).
#pragma once

#include <ostream>
#include <string>

#include "sim/controller_model.h"

namespace korvane::sim {

// Several lines: transfers by kind, commands seen, first and final version, reboots and the
// signature verdict. `label` names the dock ("dock 1 at 1-1").
std::string transferSummary(const std::string& label, const ControllerModel& model);

// One line per transfer: index, direction, setup fields, length, status and the bytes.
void writeTransferLog(std::ostream& out, const std::string& dockName, const ControllerModel& model);

}  // namespace korvane::sim
