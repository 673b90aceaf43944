// The gateway's commands and the dispatcher that walks them.
#pragma once

#include <string>

#include "mex.h"

// A handler gets the payload when its command takes one, null otherwise, and
// returns one new result array. A reference, so a row cannot lack its handler.
using CommandHandler = mxArray* (&)(const mxArray* payload);

enum class Payload { Ignored, HandedOn };

struct CommandEntry {
    const char* name;
    Payload payload;
    CommandHandler handler;
};

// Finds the command (exact, case-sensitive) and runs it; throws MexFailure for
// a name not in the table and lets every handler exception pass unchanged.
mxArray* dispatchCommand(const std::string& command, const mxArray* payload);
