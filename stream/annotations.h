// Annotations: short texts the SDK stamps and keeps with the recording.
#pragma once

#include "mex.h"

mxArray* handleAnnotate(const mxArray* payload);
mxArray* handleGetAnnotations(const mxArray* payload);
mxArray* handleClearAnnotations(const mxArray* payload);
