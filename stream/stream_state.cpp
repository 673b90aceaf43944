#include "stream/stream_state.h"

StreamState& streamState() {
    // A throwing construction leaves it uncreated; the next use tries again.
    static StreamState state;
    return state;
}
