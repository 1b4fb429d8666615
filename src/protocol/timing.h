// The protocol's pauses (polls, retries, the workflow's settle time). Tests replace the
// sleeper so that they neither wait for real nor lose the record of the pauses.
#pragma once

#include <functional>

namespace korvane {

using Sleeper = std::function<void(double seconds)>;

// Sleeps the calling thread (or calls the installed sleeper).
void sleepSeconds(double seconds);

// Installs a sleeper for the whole process; an empty one restores real sleeping.
void setSleeperForTesting(Sleeper sleeper);

}  // namespace korvane
