// The bounded chunk queue inside GatewayState: the SDK's thread pushes, MATLAB's
// thread drains and reads. When full, the oldest chunk is dropped and counted,
// so a slow reader loses old data, never new data, and learns how much.
#pragma once

#include <cstdint>

#include "stream/data_chunk.h"

// Producer, on the SDK's callback thread. Never blocks beyond the lock and
// never refuses: at the bound it drops the oldest chunk (counted in
// droppedChunks). Wakes all readers after unlocking. The chunk's samples are
// moved in, never copied; the queue itself may grow a block.
void pushChunk(DataChunk chunk);

// MATLAB's thread (start_stream). Sets the bound (at least 1) and drops the
// oldest chunks beyond it at once, counting them. No notification.
void setMaxBufferChunks(std::uint64_t bound);

// MATLAB's thread. Empties the queue and returns how many chunks it held; with
// resetDropped the dropped count starts again from 0. No notification.
std::uint64_t drainChunks(bool resetDropped);
