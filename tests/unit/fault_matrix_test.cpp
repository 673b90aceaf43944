// The fault matrix: every SDK function the gateway calls, with every fault
// that fits it, reached through the commands that make the call. Each row says
// what MATLAB must see (the error, or a success where the gateway swallows the
// fault), what the gateway's status and the simulated SDK's own view are
// afterwards, and then proves the gateway works again: connect, stream and two
// reads whose sample counter continues without a gap.
//
// The waits of connect (30 s) and start/stop (10 s) poll the SDK's queries;
// a query stuck at the wrong answer holds them to their limit, so those rows
// take the path that ends at the first poll, and the limits themselves are
// tested beside the waits (connect_test, stream_control_test).
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "gateway/close_unload.h"
#include "support/gateway_fixture.h"

namespace {

using standin::Array;
using Clock = std::chrono::steady_clock;

// ---- what a row is made of ----

// What the SDK function does instead of its work. `Throws` stands for two
// rows: a standard exception with a text, and a value of another type.
enum class Injected { Status, Null, Throw, ThrowOther, Throws };

struct Injection {
    Injected kind;
    unsigned status = 0;
};

constexpr Injection status(unsigned code) { return {Injected::Status, code}; }
constexpr Injection kNull{Injected::Null};
constexpr Injection kThrows{Injected::Throws};

constexpr const char* kThrownText = "radio jammed";

// The gateway as the row finds it; each level includes the ones before.
enum class Before { Nothing, Init, Connected, Streaming };

// How the failure reaches MATLAB. The messages are made from the row's SDK
// function and fault.
enum class Expect {
    Succeeds,
    Status,         // <function> failed with status <name>.
    TemporaryInit,  // Temporary vx_core_init failed with status <name>.
    Guarded,        // vexora:sdk:nativeException naming the function
    GuardedAs,      // the same, named after the guarded call it happens inside
    Unguarded,      // vexora:mex:runtimeError with the exception's own text
    ConnectWorker,  // the connect worker's text, handed back to MATLAB's thread
    ReturnedNull,   // <function> returned null.
    Raised,         // the identifier and message given
};

struct Outcome {
    Expect kind;
    const char* identifier = nullptr;
    const char* text = nullptr;  // the status name, or the whole message of Raised
};

constexpr Outcome kSucceeds{Expect::Succeeds};
constexpr Outcome kGuarded{Expect::Guarded};
constexpr Outcome kUnguarded{Expect::Unguarded};
constexpr Outcome kReturnedNull{Expect::ReturnedNull};
constexpr Outcome failsWithStatus(const char* identifier, const char* statusName) {
    return {Expect::Status, identifier, statusName};
}
constexpr Outcome failsAs(const char* identifier, const char* message) { return {Expect::Raised, identifier, message}; }

// The state after the row, once the fault is cleared: the gateway's `status`
// and what the simulated SDK has really done.
constexpr int kNoManager = -1;  // the SDK's newest-manager properties read []
struct View {
    bool connected;
    bool coreInitialized;
    bool managerPresent;
    bool streaming;
    int coreOpen;
    int liveManagers;
    int chunkCallbackRegistered;
    int streamRunning;
};

constexpr View kUntouched{false, false, false, false, 0, 0, kNoManager, kNoManager};
constexpr View kCoreOnly{false, true, false, false, 1, 0, kNoManager, kNoManager};
constexpr View kConnected{true, true, true, false, 1, 1, 0, 0};
constexpr View kStreaming{true, true, true, true, 1, 1, 1, 1};
// The callback stays registered after a start that failed once it was set.
constexpr View kRegisteredNotStreaming{true, true, true, false, 1, 1, 1, 0};
// The gateway let go of the core, but the SDK's close did nothing.
constexpr View kCoreLeftOpen{false, false, false, false, 1, 0, kNoManager, kNoManager};

// One field of the command's result ("meta.dropped_chunks": a field of a field).
enum class Compare { Equals, AtLeast, IsEmpty, Elements };
struct FieldCheck {
    const char* path;
    Compare compare;
    double value = 0;
};

struct SimSetting {
    const char* name;
    double value;
};

// A second SDK function that misbehaves during the row's command.
struct AlsoFaulted {
    const char* function;
    Injection fault;  // a status or one kind of throw, not Throws
};

struct Row {
    const char* function;
    Injection fault;
    Before before;
    const char* command;
    Outcome outcome;
    View after;
    std::vector<FieldCheck> result = {};
    std::vector<SimSetting> settings = {};  // for the faulted command only
    int deliveriesUnderFault = 0;           // chunk deliveries that must meet the fault first
    std::vector<AlsoFaulted> alsoFaulted = {};
};

// ---- the matrix ----

const char* const kNoDevice = "No device connected. Call vx_connect first.";

// clang-format off
const std::vector<Row> kMatrix = {
    // Core initialisation: by init, by a scan for itself, by the first connect.
    {"vx_core_init", status(7), Before::Nothing, "init", kSucceeds, kCoreOnly},
    {"vx_core_init", status(3), Before::Nothing, "init",
     failsWithStatus("vexora:sdk:incompatibleVersion", "VX_INIT_ERROR_INCOMPATIBLE_VERSION"), kUntouched},
    {"vx_core_init", status(200), Before::Nothing, "init",
     failsWithStatus("vexora:sdk:initFailed", "VX_INIT_ERROR_UNKNOWN"), kUntouched},
    {"vx_core_init", kThrows, Before::Nothing, "init", kGuarded, kUntouched},
    {"vx_core_init", status(7), Before::Nothing, "scan", kSucceeds, kUntouched},
    {"vx_core_init", status(3), Before::Nothing, "scan",
     {Expect::TemporaryInit, "vexora:sdk:incompatibleVersion", "VX_INIT_ERROR_INCOMPATIBLE_VERSION"}, kUntouched},
    {"vx_core_init", status(200), Before::Nothing, "scan",
     {Expect::TemporaryInit, "vexora:sdk:initFailed", "VX_INIT_ERROR_UNKNOWN"}, kUntouched},
    {"vx_core_init", kThrows, Before::Nothing, "scan", kGuarded, kUntouched},
    {"vx_core_init", status(7), Before::Nothing, "connect", kSucceeds, kConnected},
    {"vx_core_init", status(3), Before::Nothing, "connect",
     failsWithStatus("vexora:sdk:incompatibleVersion", "VX_INIT_ERROR_INCOMPATIBLE_VERSION"), kUntouched},
    {"vx_core_init", status(200), Before::Nothing, "connect",
     failsWithStatus("vexora:sdk:initFailed", "VX_INIT_ERROR_UNKNOWN"), kUntouched},
    {"vx_core_init", kThrows, Before::Nothing, "connect", kGuarded, kUntouched},

    // Closing the core never fails, and the gateway's flag is cleared anyway.
    {"vx_core_close", kThrows, Before::Init, "close", kSucceeds, kCoreLeftOpen},
    {"vx_core_close", kThrows, Before::Streaming, "close", kSucceeds, kCoreLeftOpen},
    {"vx_core_close", kThrows, Before::Nothing, "scan", kSucceeds, kCoreLeftOpen},
    {"vx_core_close", kThrows, Before::Streaming, "unload_hook", kSucceeds, kCoreLeftOpen},

    // Version and configuration of init: the core stays initialised.
    {"vx_core_get_version", kNull, Before::Nothing, "init", kReturnedNull, kCoreOnly},
    {"vx_core_get_version", kThrows, Before::Nothing, "init", kUnguarded, kCoreOnly},
    {"vx_core_get_config", status(3), Before::Nothing, "init",
     failsWithStatus("vexora:sdk:wrongValue", "VX_ERROR_WRONG_VALUE"), kCoreOnly},
    {"vx_core_get_config", status(200), Before::Nothing, "init",
     failsWithStatus("vexora:sdk:error", "VX_ERROR_UNKNOWN"), kCoreOnly},
    {"vx_core_get_config", kThrows, Before::Nothing, "init", kUnguarded, kCoreOnly},
    // The configuration stands in for a packet size the record cannot give;
    // a refused query leaves the record's own value.
    {"vx_core_get_config", status(3), Before::Connected, "get_device_info", kSucceeds, kConnected,
     {{"device_info.sample_per_packet", Compare::Equals, 0}}, {{"samples_per_packet", 0}}},
    {"vx_core_get_config", status(200), Before::Connected, "get_device_info", kSucceeds, kConnected,
     {{"device_info.sample_per_packet", Compare::Equals, 0}}, {{"samples_per_packet", 0}}},
    {"vx_core_get_config", kThrows, Before::Connected, "get_device_info", kGuarded, kConnected, {},
     {{"samples_per_packet", 0}}},

    // The scan: a core opened for it is closed again on every way out.
    {"vx_core_scan", status(11), Before::Nothing, "scan", kSucceeds, kUntouched,
     {{"devices", Compare::Elements, 0}}},
    {"vx_core_scan", status(1), Before::Nothing, "scan",
     failsWithStatus("vexora:sdk:connection", "VX_ERROR_CONNECTION"), kUntouched},
    {"vx_core_scan", status(200), Before::Nothing, "scan", failsWithStatus("vexora:sdk:error", "VX_ERROR_UNKNOWN"),
     kUntouched},
    {"vx_core_scan", kThrows, Before::Nothing, "scan", kGuarded, kUntouched},
    {"vx_core_scan", status(1), Before::Init, "scan",
     failsWithStatus("vexora:sdk:connection", "VX_ERROR_CONNECTION"), kCoreOnly},

    // Connect: a new manager, its disconnect callback, the connect call on the
    // worker thread, the wait, the device's records.
    {"vx_eeg_manager_new", kNull, Before::Nothing, "connect", kReturnedNull, kCoreOnly},
    {"vx_eeg_manager_new", kNull, Before::Streaming, "connect", kReturnedNull, kCoreOnly},
    {"vx_eeg_manager_new", kThrows, Before::Nothing, "connect", kUnguarded, kCoreOnly},
    {"vx_eeg_manager_set_callback_disconnect", kThrows, Before::Nothing, "connect", kSucceeds, kConnected},
    {"vx_eeg_manager_connect", status(2), Before::Nothing, "connect", kSucceeds, kConnected,
     {{"incompatible_stream", Compare::Equals, 1}, {"connected", Compare::Equals, 1}}},
    {"vx_eeg_manager_connect", status(1), Before::Nothing, "connect",
     failsWithStatus("vexora:sdk:connection", "VX_ERROR_CONNECTION"), kCoreOnly},
    {"vx_eeg_manager_connect", status(11), Before::Nothing, "connect",
     failsWithStatus("vexora:sdk:noDevicesFound", "VX_ERROR_NO_DEVICES_FOUND"), kCoreOnly},
    {"vx_eeg_manager_connect", status(200), Before::Nothing, "connect",
     failsWithStatus("vexora:sdk:error", "VX_ERROR_UNKNOWN"), kCoreOnly},
    {"vx_eeg_manager_connect", kThrows, Before::Nothing, "connect", {Expect::ConnectWorker}, kCoreOnly},
    {"vx_eeg_manager_connect", status(1), Before::Streaming, "connect",
     failsWithStatus("vexora:sdk:connection", "VX_ERROR_CONNECTION"), kCoreOnly},
    // A query answering 200 reads as connected at the first poll.
    {"vx_eeg_manager_is_connected", status(200), Before::Nothing, "connect", kSucceeds, kConnected,
     {{"connected", Compare::Equals, 1}}},
    // A throwing query never sees the device; the shortest way out of the
    // wait is a callback that reports the failure. The teardown that follows
    // meets the same query and still frees the manager.
    {"vx_eeg_manager_is_connected", kThrows, Before::Nothing, "connect", kSucceeds, kCoreOnly,
     {{"connected", Compare::Equals, 0}}, {{"connect_result", 0}}},
    {"vx_eeg_manager_get_device_info", kNull, Before::Nothing, "connect", kSucceeds, kConnected,
     {{"connected", Compare::Equals, 1}, {"device_info", Compare::IsEmpty}, {"device_features", Compare::IsEmpty}}},
    {"vx_eeg_manager_get_device_info", kThrows, Before::Nothing, "connect", kGuarded, kConnected},
    {"vx_core_device_features_get", kNull, Before::Nothing, "connect", kSucceeds, kConnected,
     {{"device_info.sample_per_packet", Compare::Equals, 2}, {"device_features", Compare::IsEmpty}}},
    {"vx_core_device_features_get", kThrows, Before::Nothing, "connect", kGuarded, kConnected},
    {"vx_core_device_features_electrode_count", kThrows, Before::Nothing, "connect", kUnguarded, kConnected},

    // Teardown: every step swallowed, the later ones still run.
    {"vx_eeg_manager_set_callback_chunk", kThrows, Before::Streaming, "disconnect", kSucceeds, kCoreOnly,
     {{"was_streaming", Compare::Equals, 1}}},
    {"vx_eeg_manager_set_callback_disconnect", kThrows, Before::Streaming, "disconnect", kSucceeds, kCoreOnly},
    {"vx_eeg_manager_is_streaming", kThrows, Before::Streaming, "disconnect", kSucceeds, kCoreOnly,
     {{"was_streaming", Compare::Equals, 0}, {"was_connected", Compare::Equals, 1}}},
    {"vx_eeg_manager_stop_stream", status(200), Before::Streaming, "disconnect", kSucceeds, kCoreOnly},
    {"vx_eeg_manager_stop_stream", kThrows, Before::Streaming, "disconnect", kSucceeds, kCoreOnly},
    {"vx_eeg_manager_is_connected", kThrows, Before::Streaming, "disconnect", kSucceeds, kCoreOnly,
     {{"was_connected", Compare::Equals, 0}, {"was_streaming", Compare::Equals, 1}}},
    {"vx_eeg_manager_disconnect", kThrows, Before::Streaming, "disconnect", kSucceeds, kCoreOnly},
    // A free that fails leaks the manager in the SDK; the gateway lets go of
    // it all the same, its callback removed and its stream ended.
    {"vx_eeg_manager_free", kThrows, Before::Streaming, "disconnect", kSucceeds,
     {false, true, false, false, 1, 1, 0, 0}},
    {"vx_eeg_manager_free", kThrows, Before::Connected, "connect", kSucceeds, {true, true, true, false, 1, 2, 0, 0}},
    {"vx_eeg_manager_free", kThrows, Before::Streaming, "close", kSucceeds, {false, false, false, false, 0, 1, 0, 0}},
    {"vx_eeg_manager_free", kThrows, Before::Streaming, "unload_hook", kSucceeds,
     {false, false, false, false, 0, 1, 0, 0}},
    {"vx_eeg_manager_set_callback_chunk", kThrows, Before::Streaming, "close", kSucceeds, kUntouched},
    {"vx_eeg_manager_is_streaming", kThrows, Before::Streaming, "close", kSucceeds, kUntouched},

    // The state queries: a failing one reads as false.
    {"vx_eeg_manager_is_connected", kThrows, Before::Connected, "is_connected", kSucceeds, kConnected,
     {{"connected", Compare::Equals, 0}}},
    {"vx_eeg_manager_is_connected", status(0), Before::Connected, "is_connected", kSucceeds, kConnected,
     {{"connected", Compare::Equals, 0}}},
    {"vx_eeg_manager_is_connected", kThrows, Before::Streaming, "status", kSucceeds, kStreaming,
     {{"connected", Compare::Equals, 0}, {"streaming", Compare::Equals, 1}, {"manager_present", Compare::Equals, 1}}},
    {"vx_eeg_manager_is_streaming", kThrows, Before::Streaming, "is_streaming", kSucceeds, kStreaming,
     {{"streaming", Compare::Equals, 0}}},
    {"vx_eeg_manager_is_streaming", status(0), Before::Streaming, "is_streaming", kSucceeds, kStreaming,
     {{"streaming", Compare::Equals, 0}}},
    {"vx_eeg_manager_is_streaming", kThrows, Before::Streaming, "status", kSucceeds, kStreaming,
     {{"streaming", Compare::Equals, 0}, {"connected", Compare::Equals, 1}}},
    // The connected-device check asks the SDK without a guard of its own.
    {"vx_eeg_manager_is_connected", kThrows, Before::Connected, "load_config", kUnguarded, kConnected},
    {"vx_eeg_manager_is_connected", status(0), Before::Connected, "load_config", failsAs("vexora:state:notConnected", kNoDevice),
     kConnected},
    {"vx_eeg_manager_is_connected", status(200), Before::Connected, "load_config", kSucceeds, kConnected},
    // ... except where the check runs inside the device-information call's guard.
    {"vx_eeg_manager_is_connected", kThrows, Before::Connected, "get_device_info",
     {Expect::GuardedAs, nullptr, "vx_eeg_manager_get_device_info"}, kConnected},
    {"vx_eeg_manager_is_connected", kThrows, Before::Connected, "get_battery_info",
     {Expect::GuardedAs, nullptr, "vx_eeg_manager_get_battery_info"}, kConnected},
    // The streaming check of the setters: 200 reads as streaming, a throw as not.
    {"vx_eeg_manager_is_streaming", status(200), Before::Connected, "set_sample_rate",
     failsAs("vexora:state:streaming", "Cannot change sample rate while streaming."), kConnected},
    {"vx_eeg_manager_is_streaming", kThrows, Before::Connected, "set_channel_enabled", kSucceeds, kConnected},

    // Device information.
    {"vx_eeg_manager_get_device_info", kNull, Before::Connected, "get_device_info", kReturnedNull, kConnected},
    {"vx_eeg_manager_get_device_info", kThrows, Before::Connected, "get_device_info", kGuarded, kConnected},
    {"vx_eeg_manager_get_device_info", kNull, Before::Connected, "get_device_features", kReturnedNull, kConnected},
    {"vx_eeg_manager_get_device_info", kThrows, Before::Connected, "get_device_features", kGuarded, kConnected},
    {"vx_core_device_features_get", kNull, Before::Connected, "get_device_features", kReturnedNull, kConnected},
    {"vx_core_device_features_get", kThrows, Before::Connected, "get_device_features", kGuarded, kConnected},
    {"vx_core_device_features_electrode_count", status(200), Before::Connected, "get_device_features", kSucceeds,
     kConnected, {{"device_features.electrode_count", Compare::Equals, 200}}},
    {"vx_core_device_features_electrode_count", kThrows, Before::Connected, "get_device_features", kUnguarded,
     kConnected},
    {"vx_core_device_features_has_accel", status(200), Before::Connected, "get_device_features", kSucceeds,
     kConnected, {{"device_features.has_accel", Compare::Equals, 1}}},
    {"vx_core_device_features_has_accel", kThrows, Before::Connected, "get_device_features", kUnguarded, kConnected},
    {"vx_core_device_features_has_gyro", status(200), Before::Connected, "get_device_features", kSucceeds,
     kConnected, {{"device_features.has_gyro", Compare::Equals, 1}}},
    {"vx_core_device_features_has_gyro", kThrows, Before::Connected, "get_device_features", kUnguarded, kConnected},
    {"vx_core_device_features_is_bipolar", status(200), Before::Connected, "get_device_features", kSucceeds,
     kConnected, {{"device_features.is_bipolar", Compare::Equals, 1}}},
    {"vx_core_device_features_is_bipolar", kThrows, Before::Connected, "get_device_features", kUnguarded,
     kConnected},
    {"vx_eeg_manager_get_battery_info", kThrows, Before::Connected, "get_battery_info", kGuarded, kConnected},

    // Channel settings and the configuration.
    {"vx_eeg_manager_set_channel_enabled", kThrows, Before::Connected, "set_channel_enabled", kUnguarded, kConnected},
    {"vx_eeg_manager_set_channel_gain", kThrows, Before::Connected, "set_channel_gain", kUnguarded, kConnected},
    {"vx_eeg_manager_set_channel_bias", kThrows, Before::Connected, "set_channel_bias", kUnguarded, kConnected},
    {"vx_multiplier_to_gain_mode", status(200), Before::Connected, "set_channel_gain", kSucceeds, kConnected,
     {{"gain_mode.value", Compare::Equals, 200}}},
    {"vx_multiplier_to_gain_mode", kThrows, Before::Connected, "set_channel_gain", kUnguarded, kConnected},
    {"vx_eeg_manager_load_config", status(1), Before::Connected, "load_config",
     failsWithStatus("vexora:sdk:connection", "VX_ERROR_CONNECTION"), kConnected},
    {"vx_eeg_manager_load_config", status(200), Before::Connected, "load_config",
     failsWithStatus("vexora:sdk:error", "VX_ERROR_UNKNOWN"), kConnected},
    {"vx_eeg_manager_load_config", kThrows, Before::Connected, "load_config", kGuarded, kConnected},

    // Sample rate.
    {"vx_eeg_manager_get_device_info", kNull, Before::Connected, "set_sample_rate", kReturnedNull, kConnected},
    {"vx_eeg_manager_get_device_info", kThrows, Before::Connected, "set_sample_rate", kGuarded, kConnected},
    {"vx_eeg_manager_set_data_stream_rate", status(3), Before::Connected, "set_sample_rate",
     failsWithStatus("vexora:sdk:wrongValue", "VX_ERROR_WRONG_VALUE"), kConnected},
    {"vx_eeg_manager_set_data_stream_rate", status(200), Before::Connected, "set_sample_rate",
     failsWithStatus("vexora:sdk:error", "VX_ERROR_UNKNOWN"), kConnected},
    {"vx_eeg_manager_set_data_stream_rate", kThrows, Before::Connected, "set_sample_rate", kGuarded, kConnected},

    // Starting the stream.
    {"vx_eeg_manager_get_sample_frequency", status(200), Before::Connected, "start_stream", kSucceeds, kStreaming,
     {{"sample_frequency_hz", Compare::Equals, -1}}},
    {"vx_eeg_manager_get_sample_frequency", kThrows, Before::Connected, "start_stream", kGuarded, kConnected},
    {"vx_eeg_manager_set_callback_chunk", kThrows, Before::Connected, "start_stream", kGuarded, kConnected},
    {"vx_eeg_manager_start_stream", status(1), Before::Connected, "start_stream",
     failsWithStatus("vexora:sdk:connection", "VX_ERROR_CONNECTION"), kRegisteredNotStreaming},
    {"vx_eeg_manager_start_stream", status(200), Before::Connected, "start_stream",
     failsWithStatus("vexora:sdk:error", "VX_ERROR_UNKNOWN"), kRegisteredNotStreaming},
    {"vx_eeg_manager_start_stream", kThrows, Before::Connected, "start_stream", kGuarded, kRegisteredNotStreaming},
    {"vx_eeg_manager_is_streaming", status(200), Before::Connected, "start_stream", kSucceeds, kStreaming},

    // Stopping it: a refused stop leaves the stream and its callback running.
    {"vx_eeg_manager_stop_stream", status(3), Before::Streaming, "stop_stream",
     failsWithStatus("vexora:sdk:wrongValue", "VX_ERROR_WRONG_VALUE"), kStreaming},
    {"vx_eeg_manager_stop_stream", status(200), Before::Streaming, "stop_stream",
     failsWithStatus("vexora:sdk:error", "VX_ERROR_UNKNOWN"), kStreaming},
    {"vx_eeg_manager_stop_stream", kThrows, Before::Streaming, "stop_stream", kGuarded, kStreaming},
    {"vx_eeg_manager_set_callback_chunk", kThrows, Before::Streaming, "stop_stream", kGuarded,
     kRegisteredNotStreaming},
    // A query that cannot tell still sends the stop: the device stops, then
    // the callback goes. A query that denies the stream the gateway started
    // does too; the device said it was not streaming, so nothing was stopped.
    {"vx_eeg_manager_is_streaming", kThrows, Before::Streaming, "stop_stream", kSucceeds, kConnected,
     {{"stopped", Compare::Equals, 1}}},
    {"vx_eeg_manager_is_streaming", status(0), Before::Streaming, "stop_stream", kSucceeds, kConnected,
     {{"stopped", Compare::Equals, 0}}},
    // That stop refused, while the query cannot tell: the stream may run on,
    // so the command fails with the stop's status and the stream stays.
    {"vx_eeg_manager_is_streaming", kThrows, Before::Streaming, "stop_stream",
     failsAs("vexora:sdk:wrongValue", "vx_eeg_manager_stop_stream failed with status VX_ERROR_WRONG_VALUE."),
     kStreaming, {}, {}, 0, {{"vx_eeg_manager_stop_stream", status(3)}}},
    {"vx_eeg_manager_is_streaming", kThrows, Before::Streaming, "stop_stream",
     failsAs("vexora:sdk:nativeException", "vx_eeg_manager_stop_stream threw native exception: radio jammed"),
     kStreaming, {}, {}, 0, {{"vx_eeg_manager_stop_stream", {Injected::Throw}}}},
    // A device that cannot say, and never streamed: the stop is asked for
    // and accepted.
    {"vx_eeg_manager_is_streaming", kThrows, Before::Connected, "stop_stream", kSucceeds, kConnected},

    // The chunk callback: chunks that cannot be described are counted as
    // dropped, never queued, and the stream goes on.
    {"vx_eeg_manager_get_stream_channel_data_types", status(3), Before::Streaming, "read_chunk", kSucceeds,
     kStreaming, {{"meta.available", Compare::Equals, 0}, {"meta.dropped_chunks", Compare::AtLeast, 2}}, {}, 3},
    {"vx_eeg_manager_get_stream_channel_data_types", status(200), Before::Streaming, "read_chunk", kSucceeds,
     kStreaming, {{"meta.available", Compare::Equals, 0}, {"meta.dropped_chunks", Compare::AtLeast, 2}}, {}, 3},
    {"vx_eeg_manager_get_stream_channel_data_types", kThrows, Before::Streaming, "read_chunk", kSucceeds,
     kStreaming, {{"meta.available", Compare::Equals, 0}, {"meta.dropped_chunks", Compare::AtLeast, 2}}, {}, 3},

    // Annotations: every status but 0 fails the command.
    {"vx_eeg_manager_annotate", status(10), Before::Connected, "annotate",
     failsWithStatus("vexora:sdk:annotationUnavailableCalibrating", "VX_ERROR_ANNOTATION_UNAVAILABLE_CALIBRATING"),
     kConnected},
    {"vx_eeg_manager_annotate", status(1), Before::Connected, "annotate",
     failsWithStatus("vexora:sdk:connection", "VX_ERROR_CONNECTION"), kConnected},
    {"vx_eeg_manager_annotate", status(200), Before::Connected, "annotate",
     failsWithStatus("vexora:sdk:error", "VX_ERROR_UNKNOWN"), kConnected},
    {"vx_eeg_manager_annotate", kThrows, Before::Connected, "annotate", kGuarded, kConnected},
    {"vx_eeg_manager_get_annotations", status(3), Before::Connected, "get_annotations",
     failsWithStatus("vexora:sdk:wrongValue", "VX_ERROR_WRONG_VALUE"), kConnected},
    {"vx_eeg_manager_get_annotations", status(200), Before::Connected, "get_annotations",
     failsWithStatus("vexora:sdk:error", "VX_ERROR_UNKNOWN"), kConnected},
    {"vx_eeg_manager_get_annotations", kThrows, Before::Connected, "get_annotations", kGuarded, kConnected},
    {"vx_eeg_manager_clear_annotations", status(3), Before::Connected, "clear_annotations",
     failsWithStatus("vexora:sdk:wrongValue", "VX_ERROR_WRONG_VALUE"), kConnected},
    {"vx_eeg_manager_clear_annotations", status(200), Before::Connected, "clear_annotations",
     failsWithStatus("vexora:sdk:error", "VX_ERROR_UNKNOWN"), kConnected},
    {"vx_eeg_manager_clear_annotations", kThrows, Before::Connected, "clear_annotations", kGuarded, kConnected},
};
// clang-format on

// `Throws` rows become one row per kind of exception.
std::vector<Row> expandedMatrix() {
    std::vector<Row> rows;
    for (const Row& row : kMatrix) {
        if (row.fault.kind != Injected::Throws) {
            rows.push_back(row);
            continue;
        }
        for (Injected kind : {Injected::Throw, Injected::ThrowOther}) {
            Row one = row;
            one.fault.kind = kind;
            rows.push_back(one);
        }
    }
    return rows;
}

// ---- reading a row ----

std::string shortName(const std::string& function) {
    for (const char* prefix : {"vx_eeg_manager_", "vx_core_", "vx_"}) {
        if (function.rfind(prefix, 0) == 0) {
            return function.substr(std::string(prefix).size());
        }
    }
    return function;
}

std::string faultName(const Injection& fault) {
    switch (fault.kind) {
        case Injected::Status:
            return "status " + std::to_string(fault.status);
        case Injected::Null:
            return "null";
        case Injected::Throw:
            return "throw";
        case Injected::ThrowOther:
            return "throw_other";
        case Injected::Throws:
            break;
    }
    return "throws";
}

const char* const kBeforeSteps[] = {"", "init; ", "init; connect; ", "init; connect; start_stream; "};
const char* const kBeforeNames[] = {"", "_after_init", "_connected", "_streaming"};

std::string stepsOf(const Row& row) { return kBeforeSteps[static_cast<int>(row.before)]; }

std::string caseName(const Row& row) {
    std::string name = shortName(row.function) + " " + faultName(row.fault) + " in " + row.command +
                       kBeforeNames[static_cast<int>(row.before)];
    if (!row.settings.empty()) {
        name += std::string(" with ") + row.settings.front().name;
    }
    for (const AlsoFaulted& also : row.alsoFaulted) {
        name += " and " + shortName(also.function) + " " + faultName(also.fault);
    }
    return caseNameOf(name.c_str());
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.function << " " << faultName(row.fault) << ": " << stepsOf(row) << "then " << row.command;
}

vxsim::Fault simFault(const Injection& fault) {
    switch (fault.kind) {
        case Injected::Status:
            return {vxsim::FaultKind::Status, fault.status, ""};
        case Injected::Null:
            return {vxsim::FaultKind::Null, 0, ""};
        case Injected::Throw:
            return {vxsim::FaultKind::ThrowStd, 0, kThrownText};
        case Injected::ThrowOther:
        case Injected::Throws:
            break;
    }
    return {vxsim::FaultKind::ThrowOther, 0, ""};
}

struct Expected {
    std::string identifier;
    std::string message;
};

Expected expectedFailure(const Row& row) {
    const std::string function = row.outcome.kind == Expect::GuardedAs ? row.outcome.text : row.function;
    const bool standard = row.fault.kind == Injected::Throw;
    const Outcome& o = row.outcome;
    switch (o.kind) {
        case Expect::Status:
            return {o.identifier, function + " failed with status " + o.text + "."};
        case Expect::TemporaryInit:
            return {o.identifier, "Temporary " + function + " failed with status " + o.text + "."};
        case Expect::Guarded:
        case Expect::GuardedAs:
            return {"vexora:sdk:nativeException", standard ? function + " threw native exception: " + kThrownText
                                                           : function + " threw an unknown native exception."};
        case Expect::Unguarded:
            return {"vexora:mex:runtimeError", standard ? kThrownText : "Unknown native exception."};
        case Expect::ConnectWorker:
            return {"vexora:sdk:nativeException",
                    function + " threw native exception: " + (standard ? kThrownText : "unknown native exception")};
        case Expect::ReturnedNull:
            return {"vexora:mex:runtimeError", function + " returned null."};
        case Expect::Raised:
            return {o.identifier, o.text};
        case Expect::Succeeds:
            break;
    }
    return {};
}

// ---- commands ----

Array payloadFor(const std::string& command) {
    using standin::makeDouble;
    if (command == "connect") {
        return connectPayload(vxsim::roster().at(0).name);
    }
    if (command == "set_channel_enabled") {
        return payloadOf({{"channel_id", makeDouble(0)}, {"enabled", standin::makeLogical(true)}});
    }
    if (command == "set_channel_gain") {
        return payloadOf({{"channel_id", makeDouble(0)}, {"gain_mode", makeDouble(2)}});
    }
    if (command == "set_channel_bias") {
        return payloadOf({{"channel_id", makeDouble(0)}, {"polarity", makeDouble(1)}});
    }
    if (command == "set_sample_rate") {
        return payloadOf({{"rate_hz", makeDouble(500)}});
    }
    if (command == "annotate") {
        return payloadOf({{"message", standin::makeChar("mark")}});
    }
    return Array();
}

const mxArray* fieldAt(const mxArray* result, const std::string& path) {
    const std::size_t dot = path.find('.');
    const mxArray* value = standin::field(result, path.substr(0, dot));
    return dot == std::string::npos || value == nullptr ? value : fieldAt(value, path.substr(dot + 1));
}

::testing::AssertionResult fieldMatches(const mxArray* result, const FieldCheck& check) {
    const mxArray* value = fieldAt(result, check.path);
    if (value == nullptr) {
        return ::testing::AssertionFailure() << check.path << " is missing";
    }
    const std::size_t elements = standin::numel(value);
    bool ok = false;
    switch (check.compare) {
        case Compare::IsEmpty:
            ok = elements == 0;
            break;
        case Compare::Elements:
            ok = static_cast<double>(elements) == check.value;
            break;
        case Compare::Equals:
            ok = elements == 1 && standin::doubles(value).at(0) == check.value;
            break;
        case Compare::AtLeast:
            ok = elements == 1 && standin::doubles(value).at(0) >= check.value;
            break;
    }
    if (ok) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << check.path << " is " << standin::describe(value) << ", expected "
                                         << (check.compare == Compare::AtLeast ? "at least " : "") << check.value;
}

// A numeric simulated SDK property, or kNoManager when it reads [].
int simState(const char* name) {
    vxsim::Value value;
    EXPECT_TRUE(vxsim::get(name, value)) << name;
    if (const auto* number = std::get_if<double>(&value)) {
        return static_cast<int>(*number);
    }
    return kNoManager;
}

// The SDK's threads settle a moment after the call that set them going.
int settledSimState(const char* name, int expected) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    int seen = simState(name);
    while (seen != expected && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        seen = simState(name);
    }
    return seen;
}

bool waitForDeliveries(std::uint64_t count) {
    const double target = simNumber("chunks_delivered_total") + static_cast<double>(count);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (simNumber("chunks_delivered_total") < target) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ---- the fixture ----

class FaultMatrixTest : public GatewayTest, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        GatewayTest::SetUp();
        // Quick links and starts, and a packet every 8 ms at 250 Hz, keep each
        // row within a few polls of the gateway's waits.
        for (const SimSetting& quick : {SimSetting{"connect_delay_ms", 0}, SimSetting{"stream_start_delay_ms", 0},
                                        SimSetting{"stream_stop_delay_ms", 0}, SimSetting{"samples_per_packet", 2}}) {
            setSim(quick.name, quick.value);
        }
    }

    void bringUp(Before before) {
        const char* const steps[] = {"init", "connect", "start_stream"};
        for (int i = 0; i < static_cast<int>(before); ++i) {
            Array payload = payloadFor(steps[i]);
            ASSERT_TRUE(run(steps[i], payload.get())) << "setting up: " << steps[i];
        }
    }

    standin::CallResult runFaulted(const Row& row) {
        if (row.deliveriesUnderFault > 0) {
            // Whatever was queued before the fault is read away first.
            EXPECT_TRUE(waitForDeliveries(1));
            Array drain = payloadFor("read_chunk");
            run("read_chunk", drain.get());
            EXPECT_TRUE(waitForDeliveries(static_cast<std::uint64_t>(row.deliveriesUnderFault)))
                << "the stream goes on delivering";
        }
        if (std::string(row.command) == "unload_hook") {
            unloadHook();
            return {};
        }
        Array payload = payloadFor(row.command);
        return command(row.command, payload.get());
    }

    void expectView(const View& view) {
        const auto gatewayAgrees = [&](const Array& status) {
            return flag(status, "connected") == view.connected &&
                   flag(status, "core_initialized") == view.coreInitialized &&
                   flag(status, "manager_present") == view.managerPresent &&
                   flag(status, "streaming") == view.streaming;
        };
        Array status = run("status");
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
        while (status && !gatewayAgrees(status) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            status = run("status");
        }
        ASSERT_TRUE(status);
        EXPECT_EQ(flag(status, "connected"), view.connected);
        EXPECT_EQ(flag(status, "core_initialized"), view.coreInitialized);
        EXPECT_EQ(flag(status, "manager_present"), view.managerPresent);
        EXPECT_EQ(flag(status, "streaming"), view.streaming);
        EXPECT_EQ(standin::lockCount() > 0, view.coreInitialized) << "the MEX lock goes with the core";
        for (const auto& [name, expected] : {std::pair<const char*, int>{"core_open", view.coreOpen},
                                             {"live_managers", view.liveManagers},
                                             {"chunk_callback_registered", view.chunkCallbackRegistered},
                                             {"stream_running", view.streamRunning}}) {
            EXPECT_EQ(settledSimState(name, expected), expected) << name;
        }
    }

    // With the faults gone the gateway connects, streams and reads again, and
    // the counter (the last channel) runs on from one read to the next.
    void expectRecovery() {
        Array link = run("connect", payloadFor("connect").get());
        ASSERT_TRUE(link && flag(link, "connected")) << "connect after the fault";
        ASSERT_TRUE(run("start_stream")) << "start_stream after the fault";
        Array wait = payloadOf({{"timeout_ms", standin::makeDouble(2000)}});
        std::vector<double> counter;
        for (int read = 0; read < 2; ++read) {
            Array chunk = run("read_chunk", wait.get());
            ASSERT_TRUE(chunk && metaFlag(chunk, "available")) << "read " << read + 1 << " after the fault";
            EXPECT_EQ(metaNumber(chunk, "dropped_chunks"), 0.0);
            const mxArray* data = dataOf(chunk);
            const std::size_t channels = standin::rows(data);
            const std::vector<double> values = standin::doubles(data);
            for (std::size_t at = channels - 1; at < values.size(); at += channels) {
                counter.push_back(values[at]);
            }
        }
        ASSERT_FALSE(counter.empty());
        EXPECT_EQ(counter.front(), 0.0) << "a new stream counts from 0";
        for (std::size_t i = 1; i < counter.size(); ++i) {
            ASSERT_EQ(counter[i], counter[i - 1] + 1) << "gap in the sample counter at sample " << i;
        }
    }
};

TEST_P(FaultMatrixTest, ReactsAsTheRowSaysAndRecovers) {
    const Row& row = GetParam();
    bringUp(row.before);
    if (HasFatalFailure()) {
        return;
    }
    std::vector<std::pair<std::string, vxsim::Value>> restore;
    for (const SimSetting& setting : row.settings) {
        vxsim::Value before;
        ASSERT_TRUE(vxsim::get(setting.name, before));
        restore.emplace_back(setting.name, before);
        setSim(setting.name, setting.value);
    }
    ASSERT_TRUE(vxsim::setFault(row.function, simFault(row.fault))) << "the fault fits " << row.function;
    for (const AlsoFaulted& also : row.alsoFaulted) {
        ASSERT_TRUE(vxsim::setFault(also.function, simFault(also.fault))) << "the fault fits " << also.function;
    }
    vxsim::takeCalls();

    const standin::CallResult result = runFaulted(row);
    const std::vector<std::string> calls = vxsim::takeCalls();
    EXPECT_GE(countOf(calls, row.function), 1u) << "the command must reach " << row.function;
    for (const AlsoFaulted& also : row.alsoFaulted) {
        EXPECT_GE(countOf(calls, also.function), 1u) << "the command must reach " << also.function;
    }
    if (std::string(row.command) == "stop_stream" && !result.failed) {
        // What the simulated SDK knows: a stop that succeeded left no stream running.
        EXPECT_EQ(settledSimState("stream_running", 0), 0) << "stop_stream succeeded, yet the stream runs";
    }
    if (row.outcome.kind == Expect::Succeeds) {
        EXPECT_FALSE(result.failed) << result.identifier << ": " << result.message;
        for (const FieldCheck& check : row.result) {
            ASSERT_FALSE(result.outputs.empty());
            EXPECT_TRUE(fieldMatches(result.outputs[0].get(), check));
        }
    } else {
        const Expected expected = expectedFailure(row);
        EXPECT_FAILS_WITH(result, expected.identifier, expected.message);
    }

    vxsim::clearFaults();
    for (const auto& [name, value] : restore) {
        setSim(name, value);
    }
    expectView(row.after);
    expectRecovery();
}

struct NameOfRow {
    std::string operator()(const ::testing::TestParamInfo<Row>& param) const { return caseName(param.param); }
};

INSTANTIATE_TEST_SUITE_P(EverySdkCall, FaultMatrixTest, ::testing::ValuesIn(expandedMatrix()), NameOfRow());

// Every function the gateway calls has its rows, and every row's fault fits
// its function, so the matrix cannot silently lose a call.
TEST(FaultMatrix, CoversEverySdkFunction) {
    const std::vector<Row> rows = expandedMatrix();
    for (const std::string& function : vxsim::sdkFunctionNames()) {
        std::size_t count = 0;
        for (const Row& row : rows) {
            count += function == row.function ? 1 : 0;
        }
        EXPECT_GE(count, 2u) << function;
    }
}

}  // namespace
