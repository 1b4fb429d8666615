/*
 * Maps each Task to its four-character command text, and any other value to an empty string.
 */
#include "sim/dock_options.h"

namespace korvane::sim {

const char* taskName(Task task) {
  switch (task) {
    case Task::SFWi: return "SFWi";
    case Task::SFWd: return "SFWd";
    case Task::SFWs: return "SFWs";
    case Task::DSRT: return "DSRT";
  }
  return "";
}

}  // namespace korvane::sim
