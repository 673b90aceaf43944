#include "gateway/command_table.h"

#include "gateway/buffer_high_water.h"
#include "gateway/clock_commands.h"
#include "gateway/close_unload.h"
#include "gateway/core_commands.h"
#include "gateway/device_commands.h"
#include "gateway/file_commands.h"
#include "gateway/lsl_commands.h"
#include "gateway/setting_commands.h"
#include "gateway/state_commands.h"
#include "gateway/stream_commands.h"
#include "mex_api/mex_failure.h"

namespace {

// A handler gets the payload when its command takes one, null otherwise, and
// returns one new result array. A reference, so a row cannot lack its handler.
using CommandHandler = mxArray* (&)(const mxArray* payload);

enum class Payload { Ignored, HandedOn };

struct CommandEntry {
    const char* name;
    Payload payload;
    CommandHandler handler;
};

// Tested in this order; the name must match exactly.
constexpr CommandEntry kCommands[] = {
    {"status", Payload::Ignored, handleStatus},
    {"ping", Payload::Ignored, handleStatus},
    {"init", Payload::Ignored, handleInit},
    {"close", Payload::Ignored, handleClose},
    {"scan", Payload::Ignored, handleScan},
    {"connect", Payload::HandedOn, handleConnect},
    {"disconnect", Payload::Ignored, handleDisconnect},
    {"is_connected", Payload::Ignored, handleIsConnected},
    {"is_streaming", Payload::Ignored, handleIsStreaming},
    {"get_device_info", Payload::Ignored, handleGetDeviceInfo},
    {"get_device_features", Payload::Ignored, handleGetDeviceFeatures},
    {"get_battery_info", Payload::Ignored, handleGetBatteryInfo},
    {"set_channel_enabled", Payload::HandedOn, handleSetChannelEnabled},
    {"set_channel_gain", Payload::HandedOn, handleSetChannelGain},
    {"set_channel_bias", Payload::HandedOn, handleSetChannelBias},
    {"set_sample_rate", Payload::HandedOn, handleSetSampleRate},
    {"load_config", Payload::Ignored, handleLoadConfig},
    {"start_stream", Payload::HandedOn, handleStartStream},
    {"read_chunk", Payload::HandedOn, handleReadChunk},
    {"stop_stream", Payload::Ignored, handleStopStream},
    {"annotate", Payload::HandedOn, handleAnnotate},
    {"get_annotations", Payload::Ignored, handleGetAnnotations},
    {"clear_annotations", Payload::Ignored, handleClearAnnotations},
    // The gateway's own, after the SDK's: the clocks events are placed with.
    {"clock", Payload::Ignored, handleClock},
    {"clock_fit", Payload::Ignored, handleClockFit},
    {"set_link_latency", Payload::HandedOn, handleSetLinkLatency},
    {"buffer_high_water", Payload::Ignored, handleBufferHighWater},
    // What MATLAB cannot do to a file: a recorder's full disk cut back to whole records.
    {"truncate_file", Payload::HandedOn, handleTruncateFile},
    // What the product knows of each headset model.
    {"device_models", Payload::Ignored, handleDeviceModels},
    // The stream on the Lab Streaming Layer, and markers from it.
    {"lsl_open", Payload::HandedOn, handleLslOpen},
    {"lsl_close", Payload::Ignored, handleLslClose},
    {"lsl_status", Payload::Ignored, handleLslStatus},
    {"lsl_push_markers", Payload::HandedOn, handleLslPushMarkers},
    {"lsl_subscribe", Payload::HandedOn, handleLslSubscribe},
    {"lsl_markers", Payload::Ignored, handleLslMarkers},
    {"lsl_unsubscribe", Payload::Ignored, handleLslUnsubscribe},
};

}  // namespace

mxArray* dispatchCommand(const std::string& command, const mxArray* payload) {
    for (const CommandEntry& entry : kCommands) {
        if (command == entry.name) {
            return entry.handler(entry.payload == Payload::HandedOn ? payload : nullptr);
        }
    }
    raiseError("vexora:mex:unsupportedCommand", "Unsupported MEX command: " + command + ".");
}
