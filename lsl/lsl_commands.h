// The gateway's commands for the Lab Streaming Layer: the stream's outlets
// (lsl_open, lsl_close, lsl_status, and lsl_push_markers: events at their
// own times) and a marker stream from elsewhere
// (lsl_subscribe, lsl_markers, lsl_unsubscribe). liblsl is loaded by the
// first command that needs it; nothing else in the gateway does.
#pragma once

#include "mex.h"

mxArray* handleLslOpen(const mxArray* payload);
mxArray* handleLslClose(const mxArray* payload);
mxArray* handleLslStatus(const mxArray* payload);
mxArray* handleLslPushMarkers(const mxArray* payload);
mxArray* handleLslSubscribe(const mxArray* payload);
mxArray* handleLslMarkers(const mxArray* payload);
mxArray* handleLslUnsubscribe(const mxArray* payload);

// MATLAB's thread, when the gateway is unloaded: the outlets' thread
// joined, outlets and inlet gone. Never fails.
void releaseLsl() noexcept;
