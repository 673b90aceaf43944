// The MATLAB binding of the stream: "start_stream", "stop_stream",
// "read_chunk", "annotate", "get_annotations" and "clear_annotations".
#pragma once

#include "mex.h"

mxArray* handleStartStream(const mxArray* payload);
mxArray* handleStopStream(const mxArray* payload);
mxArray* handleReadChunk(const mxArray* payload);
mxArray* handleAnnotate(const mxArray* payload);
mxArray* handleGetAnnotations(const mxArray* payload);
mxArray* handleClearAnnotations(const mxArray* payload);
