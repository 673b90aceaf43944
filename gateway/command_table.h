// The gateway's commands and the dispatcher that walks them.
#pragma once

#include <string>

#include "mex.h"

// Finds the command (exact, case-sensitive) and runs it; throws MexFailure for
// a name not in the table and lets every handler exception pass unchanged.
mxArray* dispatchCommand(const std::string& command, const mxArray* payload);
