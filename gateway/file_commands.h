// The gateway's one file command: what MATLAB and Octave cannot do to a file.
#pragma once

#include "mex.h"

// "truncate_file": cuts a regular file back to `size_bytes` (never longer
// than it is), so a writer whose disk filled can drop a record written only
// in part.
mxArray* handleTruncateFile(const mxArray* payload);
