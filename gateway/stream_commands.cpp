#include "gateway/stream_commands.h"

#include <string>

#include "gateway/chunk_result.h"
#include "mex_api/payload_readers.h"
#include "mex_api/result_builders.h"
#include "stream/annotations.h"
#include "stream/chunk_reader.h"
#include "stream/stream_control.h"

mxArray* handleStartStream(const mxArray* payload) {
    const StreamDevice device = requireStreamDevice();
    StreamStartOptions options;
    if (hasFieldValue(payload, "max_buffer_chunks")) {
        options.maxBufferChunks = truncateToInt32(readNumberField(payload, "max_buffer_chunks", false));
    }
    const StreamStartResult started = startStream(device, options);
    return makeResult({
        {"sample_frequency_hz", makeNumber(started.sampleFrequencyHz)},
        {"started", makeFlag(true)},
    });
}

mxArray* handleStopStream(const mxArray*) {
    const StreamStopResult result = stopStream();
    return makeResult({{"drained_chunks", makeCount(result.drainedChunks)}, {"stopped", makeFlag(result.stopped)}});
}

mxArray* handleReadChunk(const mxArray* payload) {
    ChunkReadOptions options;
    if (hasFieldValue(payload, "timeout_ms")) {
        options.timeoutMs = truncateToInt32(readNumberField(payload, "timeout_ms", false));
    }
    if (hasFieldValue(payload, "drain")) {
        options.drain = readNumberField(payload, "drain", true) != 0.0;
    }
    return packChunkResult(collectChunks(options));
}

mxArray* handleAnnotate(const mxArray* payload) {
    // The text comes first: a missing one is reported even without a device.
    const std::string message = readStringField(payload, "message");
    annotate(message);
    return makeResult({{"annotated", makeFlag(true)}, {"message", makeText(message)}});
}

mxArray* handleGetAnnotations(const mxArray*) {
    const AnnotationList list = listAnnotations();
    mxArray* cells = mxCreateCellMatrix(1, list.texts.size());
    for (std::size_t i = 0; i < list.texts.size(); ++i) {
        mxSetCell(cells, i, makeText(list.texts[i]));
    }
    return makeResult({{"annotations", cells}, {"timestamps", makeRowOrEmpty(list.timestamps)}});
}

mxArray* handleClearAnnotations(const mxArray*) {
    clearAnnotations();
    return makeResult({{"cleared", makeFlag(true)}});
}
