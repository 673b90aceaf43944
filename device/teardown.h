// The one way the SDK's manager is released, and the "disconnect" command.
#pragma once

#include <cstdint>

#include "mex.h"

// Releases the manager in a fixed order (chunk callback, disconnect callback,
// stream, connection, manager), resets the stream fields and empties the chunk
// queue. Every SDK call is quiet: it never fails because of the SDK. Returns
// the number of unread chunks discarded.
std::uint64_t teardownManager();

// The do-nothing disconnect callback, called on an SDK thread.
extern "C" void onDeviceDisconnect(void* userData);

mxArray* handleDisconnect(const mxArray* payload);
