// The MATLAB binding of the commands for the Lab Streaming Layer: the
// stream's outlets (lsl_open, lsl_close, lsl_status, and lsl_push_markers:
// events at their own times) and a marker stream from elsewhere
// (lsl_subscribe, lsl_markers, lsl_unsubscribe). Each reads its payload,
// calls the LSL layer (lsl/lsl_session.h) and builds its result; liblsl is
// loaded there by the first command that needs it.
#pragma once

#include "mex.h"

mxArray* handleLslOpen(const mxArray* payload);
mxArray* handleLslClose(const mxArray* payload);
mxArray* handleLslStatus(const mxArray* payload);
mxArray* handleLslPushMarkers(const mxArray* payload);
mxArray* handleLslSubscribe(const mxArray* payload);
mxArray* handleLslMarkers(const mxArray* payload);
mxArray* handleLslUnsubscribe(const mxArray* payload);
