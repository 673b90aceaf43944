// The one way the SDK's manager is released: by disconnect, connect, close
// and the exit hook.
#pragma once

#include <cstdint>

// Releases the manager in a fixed order (chunk callback, then waiting out a
// call of it still running, disconnect callback, stream, connection,
// manager), ends the link, resets the stream fields and empties the chunk
// queue. Every SDK call is quiet: it never fails because of the SDK. Returns
// the number of unread chunks discarded.
std::uint64_t teardownManager();

// The disconnect callback, called on an SDK thread when the device loses its
// link. userData is the link's token from the chunk queue: a report of a link
// since ended is ignored. It only tells waiting readers that no chunk will come.
extern "C" void onDeviceDisconnect(void* userData);
