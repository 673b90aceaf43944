#include "gateway/buffer_high_water.h"

#include "mex_api/result_builders.h"
#include "stream/stream_state.h"

// The queue's own state only: no SDK call, no manager needed, so a rehearsal
// can ask between reads how close the loop came to losing packets.
mxArray* handleBufferHighWater(const mxArray*) {
    return makeResult({{"high_water_chunks", makeCount(streamState().chunkQueue.highWaterMark())}});
}
