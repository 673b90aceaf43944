// The truth a rehearsal keeps as it goes: with the environment variable
// VXSIM_TRUTH_LOG naming a file when the library loads, every SDK call, every
// stream's origin and end and every happening of the schedule is appended to
// it as one line the moment it happens, so a process stopped at any time
// leaves all of it (sim/README.md, The world's schedule).
#pragma once

#include <string>

namespace vxsim::detail {

// Seconds on the steady clock, the scale every line is stamped on.
double steadySecondsNow();

// Whether lines go anywhere (so callers need not format them for nothing).
bool truthLogging();

// Appends one line (no newline in `line`); nothing without the variable.
void truthLine(const std::string& line);

}  // namespace vxsim::detail
