// The one way the SDK's manager is released: by disconnect, connect, close
// and the exit hook.
#pragma once

#include <cstdint>

// Releases the manager in a fixed order (chunk callback, then waiting out a
// call of it still running, disconnect callback, stream, connection,
// manager), ends the device link, resets the stream fields and empties the
// chunk queue. Every SDK call is quiet: it never fails because of the SDK.
// Returns the number of unread chunks discarded.
std::uint64_t teardownManager();
