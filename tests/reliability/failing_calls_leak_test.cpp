// Failing gateway calls of every kind, many times over, leave nothing behind:
// every call fails with its own identifier and message, no MATLAB array stays
// alive, no converted text is left for the host to free, and no heap block
// leaks (in the address,undefined build LeakSanitizer checks the process at
// exit and fails the run when one does).
//
// 100000 calls over all cases take about 2 s plain, 7 s under AddressSanitizer
// and 14 s under ThreadSanitizer; VX_FAILING_CALLS in the environment sets
// another count.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/gateway_state.h"
#include "support/gateway_fixture.h"

namespace {

using standin::Array;
using standin::makeChar;
using standin::makeDouble;
using Inputs = std::vector<Array>;
using vxsim::FaultKind;

// This is a target for the four device states together. The test divides it by the size of the
// whole table and rounds up, so the calls really made come out a little above it.
constexpr std::size_t kDefaultFailingCalls = 100000;
// The rows use it with both signs as a timeout_ms value. Either sign must be refused as not
// finite, before anything could turn it into a wait time.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Comparisons such as less-than are false for NaN, so a range check alone can let it through. The
// drain row therefore expects the message about a finite value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads the wanted number of calls from the environment. An unset or empty variable gives the
// default quietly. Unusable text also gives the default but marks the running test as failed, so a
// mistyped setting cannot pass unnoticed. It has to be called from inside a test, because it
// reports through ADD_FAILURE.
std::size_t failingCallsWanted() {
    const char* text = std::getenv("VX_FAILING_CALLS");
    if (text == nullptr || *text == '\0') {
        return kDefaultFailingCalls;
    }
    char* end = nullptr;
    // strtoull sets errno on overflow but does not reset it on success, so a value left by an
    // earlier library call would look like an overflow here.
    errno = 0;
    const unsigned long long count = std::strtoull(text, &end, 10);
    // Three ways to be refused: a number too large for the type sets errno, trailing text as in
    // "12x" leaves end on the x, and "0" parses well but would ask for no calls. Text without
    // digits, such as "abc", leaves end at its first character and fails the second test.
    if (errno != 0 || *end != '\0' || count == 0) {
        // ADD_FAILURE records a non-fatal failure, so the function still returns a count and the
        // test runs on with it.
        ADD_FAILURE() << "VX_FAILING_CALLS must be a positive count, not \"" << text << "\"";
        return kDefaultFailingCalls;
    }
    return static_cast<std::size_t>(count);
}

// Builds the argument list of a call from any number of arrays. They are taken by value and moved
// in one by one from left to right, so the vector ends up owning them in the order of the
// gateway's arguments. A braced initializer list would copy its elements instead.
template <typename... Arrays>
Inputs inputsOf(Arrays... arrays) {
    Inputs inputs;
    (inputs.push_back(std::move(arrays)), ...);
    return inputs;
}

// What a simulated SDK function does instead of its work during the call.
struct SdkFault {
    // Doubles as the switch: apply() arms a fault only when this is not null, so the other fields
    // of kNoFault are not looked at.
    const char* function;  // null: no fault
    FaultKind kind;
    // The number is read per function, not from one shared list. Status 3 from vx_core_init is
    // expected as VX_INIT_ERROR_INCOMPATIBLE_VERSION, while 3 from
    // vx_eeg_manager_set_data_stream_rate is expected as VX_ERROR_WRONG_VALUE.
    unsigned status;
    // Carries the exception's message for ThrowStd, "radio jammed", which the expected messages
    // repeat. The other kinds leave it empty.
    const char* text;
};
constexpr SdkFault kNoFault{nullptr, FaultKind::None, 0, ""};
constexpr SdkFault statusOf(const char* function, unsigned status) { return {function, FaultKind::Status, status, ""}; }
constexpr SdkFault nullFrom(const char* function) { return {function, FaultKind::Null, 0, ""}; }
// The fixed text lets a row show that the exception's own words reach the caller, either after the
// function's name or alone, depending on the command.
constexpr SdkFault throwsFrom(const char* function) { return {function, FaultKind::ThrowStd, 0, "radio jammed"}; }
// Throws something that carries no message to pass on, so the rows using it expect a fixed wording
// about an unknown native exception.
constexpr SdkFault throwsOtherFrom(const char* function) { return {function, FaultKind::ThrowOther, 0, ""}; }

// mxArrayToString of the host during the call: so many pass, then so many fail.
struct HostConversions {
    // Conversions let through before the failures begin. This picks which text of the call breaks,
    // since the command is converted before the payload's fields.
    int passing;
    int failing;
};
constexpr HostConversions kHostWorks{0, 0};
// The first conversion fails, which is that of the command name itself.
constexpr HostConversions kCommandUndecodable{0, 1};
// One conversion passes, the command name, and the next fails, the payload's text field. For
// connect that is device_name, for annotate it is message. By then the command's text has already
// been converted, so this failure path has something to give back.
constexpr HostConversions kFieldUndecodable{1, 1};

// Whether the SDK core must be closed before the call (the gateway would not
// call vx_core_init otherwise).
enum class Core { AsFound, Closed };

// One way to make a gateway call fail, with the conditions it needs and the error it must give. A
// row holds for repeated use: its call must leave the device as it was, because later rows and
// rounds run on the same one. A call that succeeds counts as a test failure.
struct FailingCall {
    const char* what;
    // Also selects the test instance that runs the row, since each instance keeps just the rows
    // whose state equals its parameter.
    DeviceState device;  // what the call finds in place
    // Closed appears together with DeviceState::None alone. Closing the core under an arranged
    // manager would work against the check that the manager stays the same. AsFound takes whatever
    // the rows before it left behind.
    Core core;
    SdkFault fault;
    HostConversions host;
    // The number of outputs asked for. Two is refused with an error of its own, unless the number
    // of inputs is wrong as well: the row with three inputs and two outputs expects the complaint
    // about the inputs.
    int nlhs;
    // A function rather than stored arrays, so that the arrays are made anew for each call and
    // destroyed after it. Arrays kept in the table would hide in the live count. The lambdas must
    // stay without captures to convert to this pointer type.
    Inputs (*inputs)();
    const char* identifier;
    const char* message;
};

constexpr DeviceState kNone = DeviceState::None;
constexpr DeviceState kDisconnected = DeviceState::Disconnected;
constexpr DeviceState kConnected = DeviceState::Connected;
constexpr DeviceState kStreaming = DeviceState::Streaming;
constexpr Core kAsFound = Core::AsFound;
constexpr Core kClosed = Core::Closed;

constexpr const char* kArg = "vexora:mex:invalidArgument";
// Expected where the SDK returns null, and also for exceptions out of vx_core_get_version and the
// channel setters, whose text then arrives without the function's name in front.
constexpr const char* kRuntime = "vexora:mex:runtimeError";
// Expected for exceptions from the other SDK calls in the table. Here the message names the
// function, as in "vx_core_scan threw native exception: radio jammed".
constexpr const char* kNative = "vexora:sdk:nativeException";
constexpr const char* kStreamingState = "vexora:state:streaming";

// The devices: with no device the first in range (TERN-3F1A: 250 and 500 Hz)
// is the one connected to.
const FailingCall kFailingCalls[] = {
    // ---- the entry point's argument checks ----
    {"no input", kNone, kAsFound, kNoFault, kHostWorks, 1, [] { return Inputs{}; }, kArg,
     "Expected one or two input arguments."},
    {"three inputs", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("status"), payloadOf({}), payloadOf({})); }, kArg,
     "Expected one or two input arguments."},
    {"three inputs and two outputs", kNone, kAsFound, kNoFault, kHostWorks, 2,
     [] { return inputsOf(makeChar("read_chunk"), payloadOf({}), makeDouble(1)); }, kArg,
     "Expected one or two input arguments."},
    {"two outputs", kNone, kAsFound, kNoFault, kHostWorks, 2, [] { return inputsOf(makeChar("status")); },
     "vexora:mex:tooManyOutputs", "This MEX gateway returns at most one output."},
    {"numeric command", kNone, kAsFound, kNoFault, kHostWorks, 1, [] { return inputsOf(makeDouble(5)); }, kArg,
     "Command must be a character vector."},
    {"struct command", kNone, kAsFound, kNoFault, kHostWorks, 1, [] { return inputsOf(payloadOf({})); }, kArg,
     "Command must be a character vector."},
    {"empty command", kNone, kAsFound, kNoFault, kHostWorks, 1, [] { return inputsOf(makeChar("")); }, kArg,
     "Command must not be empty."},
    {"unknown command", kNone, kAsFound, kNoFault, kHostWorks, 1, [] { return inputsOf(makeChar("Status ")); },
     "vexora:mex:unsupportedCommand", "Unsupported MEX command: Status ."},
    {"unknown command with percent signs", kNone, kAsFound, kNoFault, kHostWorks, 0,
     [] { return inputsOf(makeChar("%s%n%d")); }, "vexora:mex:unsupportedCommand",
     "Unsupported MEX command: %s%n%d."},
    {"cell payload", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("status"), standin::makeCell(1, 2)); }, kArg, "Payload must be a struct."},
    {"number payload", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("read_chunk"), makeDouble(3)); }, kArg, "Payload must be a struct."},
    {"command the host cannot convert", kNone, kAsFound, kNoFault, kCommandUndecodable, 1,
     [] { return inputsOf(makeChar("status")); }, kArg, "Could not decode command string."},

    // ---- the payload readers ----
    {"timeout_ms not a scalar", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("read_chunk"), payloadOf({{"timeout_ms", standin::makeDoubleMatrix(1, 2)}})); },
     kArg, "\"timeout_ms\" must be a scalar value."},
    {"timeout_ms text", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("read_chunk"), payloadOf({{"timeout_ms", makeChar("x")}})); }, kArg,
     "\"timeout_ms\" must be numeric."},
    {"timeout_ms logical", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("read_chunk"), payloadOf({{"timeout_ms", standin::makeLogical(true)}})); },
     kArg, "\"timeout_ms\" must be numeric."},
    {"timeout_ms infinite", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("read_chunk"), payloadOf({{"timeout_ms", makeDouble(kInf)}})); }, kArg,
     "\"timeout_ms\" must be finite."},
    {"drain NaN", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("read_chunk"), payloadOf({{"drain", makeDouble(kNaN)}})); }, kArg,
     "\"drain\" must be finite."},
    {"drain a cell", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("read_chunk"), payloadOf({{"drain", standin::makeCell(1, 1)}})); }, kArg,
     "\"drain\" must be numeric."},
    {"device_name missing", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("connect"), payloadOf({{"name", makeChar("TERN-3F1A")}})); }, kArg,
     "\"device_name\" must be a non-empty string."},
    {"device_name empty", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("connect"), payloadOf({{"device_name", makeChar("")}})); }, kArg,
     "\"device_name\" must be a non-empty string."},
    {"device_name a number", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("connect"), payloadOf({{"device_name", makeDouble(7)}})); }, kArg,
     "\"device_name\" must be a non-empty string."},
    {"device_name the host cannot convert", kNone, kAsFound, kNoFault, kFieldUndecodable, 1,
     [] { return inputsOf(makeChar("connect"), connectPayload("TERN-3F1A")); }, kArg,
     "Could not decode field \"device_name\"."},

    // ---- no manager ----
    {"device info without manager", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("get_device_info")); }, kNotConnected, kNoManager},
    {"battery without manager", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("get_battery_info")); }, kNotConnected, kNoManager},
    {"sample rate without manager", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("set_sample_rate"), payloadOf({{"rate_hz", makeDouble(500)}})); },
     kNotConnected, kNoManager},
    {"start without manager", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("start_stream")); }, kNotConnected, kNoManager},
    {"stop without manager", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("stop_stream")); }, kNotConnected, kNoManager},
    {"annotate without manager", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("annotate"), payloadOf({{"message", makeChar("blink")}})); }, kNotConnected,
     kNoManager},

    // ---- the SDK core: statuses, null, exceptions ----
    {"init refused", kNone, kClosed, statusOf("vx_core_init", 3), kHostWorks, 1,
     [] { return inputsOf(makeChar("init")); }, "vexora:sdk:incompatibleVersion",
     "vx_core_init failed with status VX_INIT_ERROR_INCOMPATIBLE_VERSION."},
    {"init throws", kNone, kClosed, throwsFrom("vx_core_init"), kHostWorks, 1,
     [] { return inputsOf(makeChar("init")); }, kNative, "vx_core_init threw native exception: radio jammed"},
    {"init throws something else", kNone, kClosed, throwsOtherFrom("vx_core_init"), kHostWorks, 1,
     [] { return inputsOf(makeChar("init")); }, kNative, "vx_core_init threw an unknown native exception."},
    {"version null", kNone, kAsFound, nullFrom("vx_core_get_version"), kHostWorks, 1,
     [] { return inputsOf(makeChar("init")); }, kRuntime, "vx_core_get_version returned null."},
    {"version query throws", kNone, kAsFound, throwsFrom("vx_core_get_version"), kHostWorks, 1,
     [] { return inputsOf(makeChar("init")); }, kRuntime, "radio jammed"},
    {"version query throws something else", kNone, kAsFound, throwsOtherFrom("vx_core_get_version"), kHostWorks,
     1, [] { return inputsOf(makeChar("init")); }, kRuntime, "Unknown native exception."},
    {"configuration refused", kNone, kAsFound, statusOf("vx_core_get_config", 14), kHostWorks, 1,
     [] { return inputsOf(makeChar("init")); }, "vexora:sdk:pathNotFound",
     "vx_core_get_config failed with status VX_ERROR_PATH_NOT_FOUND."},
    {"temporary core refused", kNone, kClosed, statusOf("vx_core_init", 8), kHostWorks, 1,
     [] { return inputsOf(makeChar("scan")); }, "vexora:sdk:invalidPath",
     "Temporary vx_core_init failed with status VX_INIT_ERROR_INVALID_PATH."},
    {"scan refused by a temporary core", kNone, kClosed, statusOf("vx_core_scan", 4), kHostWorks, 1,
     [] { return inputsOf(makeChar("scan")); }, "vexora:sdk:bluetoothNotEnabled",
     "vx_core_scan failed with status VX_ERROR_BLUETOOTH_DISABLED."},
    {"scan throws", kNone, kAsFound, throwsFrom("vx_core_scan"), kHostWorks, 1,
     [] { return inputsOf(makeChar("scan")); }, kNative, "vx_core_scan threw native exception: radio jammed"},
    {"scan throws something else", kNone, kAsFound, throwsOtherFrom("vx_core_scan"), kHostWorks, 1,
     [] { return inputsOf(makeChar("scan")); }, kNative, "vx_core_scan threw an unknown native exception."},

    // ---- connect: every failure releases the new manager again ----
    {"connect with the core refused", kNone, kClosed, statusOf("vx_core_init", 6), kHostWorks, 1,
     [] { return inputsOf(makeChar("connect"), connectPayload("TERN-3F1A")); }, "vexora:sdk:configParse",
     "vx_core_init failed with status VX_INIT_ERROR_CONFIG_PARSE."},
    {"no manager from the SDK", kNone, kAsFound, nullFrom("vx_eeg_manager_new"), kHostWorks, 1,
     [] { return inputsOf(makeChar("connect"), connectPayload("TERN-3F1A")); }, kRuntime,
     "vx_eeg_manager_new returned null."},
    {"device not in range", kNone, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("connect"), connectPayload("NONE-0000")); }, "vexora:sdk:noDevicesFound",
     "vx_eeg_manager_connect failed with status VX_ERROR_NO_DEVICES_FOUND."},
    {"connect refused", kNone, kAsFound, statusOf("vx_eeg_manager_connect", 5), kHostWorks, 1,
     [] { return inputsOf(makeChar("connect"), connectPayload("TERN-3F1A")); }, "vexora:sdk:bluetoothAdapterNotFound",
     "vx_eeg_manager_connect failed with status VX_ERROR_BLUETOOTH_ADAPTER_NOT_FOUND."},
    {"connect throws", kNone, kAsFound, throwsFrom("vx_eeg_manager_connect"), kHostWorks, 1,
     [] { return inputsOf(makeChar("connect"), connectPayload("TERN-3F1A")); }, kNative,
     "vx_eeg_manager_connect threw native exception: radio jammed"},
    {"connect throws something else", kNone, kAsFound, throwsOtherFrom("vx_eeg_manager_connect"), kHostWorks, 1,
     [] { return inputsOf(makeChar("connect"), connectPayload("TERN-3F1A")); }, kNative,
     "vx_eeg_manager_connect threw native exception: unknown native exception"},

    // ---- a manager whose device is not connected ----
    {"device info, device gone", kDisconnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("get_device_info")); }, kNotConnected, kNoDevice},
    {"features, device gone", kDisconnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("get_device_features")); }, kNotConnected, kNoDevice},
    {"channel, device gone", kDisconnected, kAsFound, kNoFault, kHostWorks, 1,
     [] {
         // Both fields are complete and in range, which leaves the missing connection as the one
         // reason to refuse. The same channel gets as far as the SDK's setter in the connected
         // rows.
         return inputsOf(makeChar("set_channel_enabled"),
                         payloadOf({{"channel_id", makeDouble(1)}, {"enabled", makeDouble(0)}}));
     },
     kNotConnected, kNoDevice},
    {"load config, device gone", kDisconnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("load_config")); }, kNotConnected, kNoDevice},
    {"start, device gone", kDisconnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("start_stream")); }, kNotConnected, kNoDevice},
    {"annotations, device gone", kDisconnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("get_annotations")); }, kNotConnected, kNoDevice},
    {"connection query throws", kDisconnected, kAsFound, throwsFrom("vx_eeg_manager_is_connected"), kHostWorks, 1,
     [] { return inputsOf(makeChar("get_battery_info")); }, kNative,
     "vx_eeg_manager_get_battery_info threw native exception: radio jammed"},

    // ---- a connected device ----
    {"rate_hz missing", kConnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("set_sample_rate"), payloadOf({})); }, kArg, "\"rate_hz\" must be a scalar value."},
    {"rate_hz negative", kConnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("set_sample_rate"), payloadOf({{"rate_hz", makeDouble(-5)}})); }, kArg,
     "\"rate_hz\" must be positive."},
    {"rate not in the table", kConnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("set_sample_rate"), payloadOf({{"rate_hz", makeDouble(300)}})); },
     "vexora:sdk:wrongValue", "Wrong sample rate."},
    {"rate above the model's", kConnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("set_sample_rate"), payloadOf({{"rate_hz", makeDouble(16000)}})); },
     "vexora:sdk:wrongValue", "TERN supports sample rates up to 500Hz."},
    {"rate refused", kConnected, kAsFound, statusOf("vx_eeg_manager_set_data_stream_rate", 3), kHostWorks, 1,
     [] { return inputsOf(makeChar("set_sample_rate"), payloadOf({{"rate_hz", makeDouble(250)}})); },
     "vexora:sdk:wrongValue", "vx_eeg_manager_set_data_stream_rate failed with status VX_ERROR_WRONG_VALUE."},
    {"channel_id logical", kConnected, kAsFound, kNoFault, kHostWorks, 1,
     [] {
         // A logical true could pass for channel 1 if it were simply converted. The row pins that
         // it is refused for channel_id, while the valid enabled field keeps the blame on the id.
         return inputsOf(makeChar("set_channel_enabled"),
                         payloadOf({{"channel_id", standin::makeLogical(true)}, {"enabled", makeDouble(1)}}));
     },
     kArg, "\"channel_id\" must be numeric."},
    {"channel out of range", kConnected, kAsFound, kNoFault, kHostWorks, 1,
     [] {
         // Gain mode 2 is accepted elsewhere in the table, so the channel number must be what is
         // refused. No fault is armed, and the error expected is an invalid argument rather than a
         // failed SDK status.
         return inputsOf(makeChar("set_channel_gain"),
                         payloadOf({{"channel_id", makeDouble(34)}, {"gain_mode", makeDouble(2)}}));
     },
     kArg, "Invalid channel number."},
    {"gain mode unknown", kConnected, kAsFound, kNoFault, kHostWorks, 1,
     [] {
         // The value 7 lies between the multipliers 6 and 8, so a check of the range from 1 to 12
         // would accept it. The row needs a check against the single values.
         return inputsOf(makeChar("set_channel_gain"),
                         payloadOf({{"channel_id", makeDouble(1)}, {"gain_mode", makeDouble(7)}}));
     },
     kArg, "\"gain_mode\" must be a gain multiplier (1, 2, 4, 6, 8, 12) or GainMode enum value."},
    {"polarity text", kConnected, kAsFound, kNoFault, kHostWorks, 1,
     [] {
         // A polarity that is present but of the wrong type gives "must be numeric", whereas the
         // next row, with the field absent, gives "must be numeric or boolean". The two messages
         // tell the two paths apart.
         return inputsOf(makeChar("set_channel_bias"),
                         payloadOf({{"channel_id", makeDouble(1)}, {"polarity", makeChar("x")}}));
     },
     kArg, "\"polarity\" must be numeric."},
    {"polarity missing", kConnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("set_channel_bias"), payloadOf({{"channel_id", makeDouble(1)}})); }, kArg,
     "\"polarity\" must be numeric or boolean."},
    {"gain setter throws", kConnected, kAsFound, throwsFrom("vx_eeg_manager_set_channel_gain"), kHostWorks, 1,
     [] {
         // The payload has to be valid, or the call would end in the argument checks and the armed
         // exception in the setter would go unused. The exception's text is expected alone, with
         // no function name.
         return inputsOf(makeChar("set_channel_gain"),
                         payloadOf({{"channel_id", makeDouble(1)}, {"gain_mode", makeDouble(2)}}));
     },
     kRuntime, "radio jammed"},
    {"enabled setter throws something else", kConnected, kAsFound,
     throwsOtherFrom("vx_eeg_manager_set_channel_enabled"), kHostWorks, 1,
     [] {
         // Valid for the same reason as in the row before. This exception is not a standard one
         // and has no text, so the message is the fixed one.
         return inputsOf(makeChar("set_channel_enabled"),
                         payloadOf({{"channel_id", makeDouble(1)}, {"enabled", makeDouble(1)}}));
     },
     kRuntime, "Unknown native exception."},
    {"max_buffer_chunks zero", kConnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("start_stream"), payloadOf({{"max_buffer_chunks", makeDouble(0)}})); }, kArg,
     "\"max_buffer_chunks\" must be positive."},
    {"max_buffer_chunks beyond 32 bits", kConnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("start_stream"), payloadOf({{"max_buffer_chunks", makeDouble(1e12)}})); }, kArg,
     "\"max_buffer_chunks\" must be positive."},
    {"start refused", kConnected, kAsFound, statusOf("vx_eeg_manager_start_stream", 1), kHostWorks, 1,
     [] { return inputsOf(makeChar("start_stream")); }, "vexora:sdk:connection",
     "vx_eeg_manager_start_stream failed with status VX_ERROR_CONNECTION."},
    {"rate query throws at start", kConnected, kAsFound, throwsFrom("vx_eeg_manager_get_sample_frequency"),
     kHostWorks, 1, [] { return inputsOf(makeChar("start_stream")); }, kNative,
     "vx_eeg_manager_get_sample_frequency threw native exception: radio jammed"},
    {"device info null", kConnected, kAsFound, nullFrom("vx_eeg_manager_get_device_info"), kHostWorks, 1,
     [] { return inputsOf(makeChar("get_device_info")); }, kRuntime, "vx_eeg_manager_get_device_info returned null."},
    {"features null", kConnected, kAsFound, nullFrom("vx_core_device_features_get"), kHostWorks, 1,
     [] { return inputsOf(makeChar("get_device_features")); }, kRuntime,
     "vx_core_device_features_get returned null."},
    {"device info throws", kConnected, kAsFound, throwsFrom("vx_eeg_manager_get_device_info"), kHostWorks, 1,
     [] { return inputsOf(makeChar("get_device_info")); }, kNative,
     "vx_eeg_manager_get_device_info threw native exception: radio jammed"},
    {"battery throws something else", kConnected, kAsFound, throwsOtherFrom("vx_eeg_manager_get_battery_info"),
     kHostWorks, 1, [] { return inputsOf(makeChar("get_battery_info")); }, kNative,
     "vx_eeg_manager_get_battery_info threw an unknown native exception."},
    {"load config refused", kConnected, kAsFound, statusOf("vx_eeg_manager_load_config", 1), kHostWorks, 1,
     [] { return inputsOf(makeChar("load_config")); }, "vexora:sdk:connection",
     "vx_eeg_manager_load_config failed with status VX_ERROR_CONNECTION."},
    {"message empty", kConnected, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("annotate"), payloadOf({{"message", makeChar("")}})); }, kArg,
     "\"message\" must be a non-empty string."},
    {"message the host cannot convert", kConnected, kAsFound, kNoFault, kFieldUndecodable, 1,
     [] { return inputsOf(makeChar("annotate"), payloadOf({{"message", makeChar("blink")}})); }, kArg,
     "Could not decode field \"message\"."},
    {"annotate while calibrating", kConnected, kAsFound, statusOf("vx_eeg_manager_annotate", 10), kHostWorks, 1,
     [] { return inputsOf(makeChar("annotate"), payloadOf({{"message", makeChar("blink")}})); },
     "vexora:sdk:annotationUnavailableCalibrating",
     "vx_eeg_manager_annotate failed with status VX_ERROR_ANNOTATION_UNAVAILABLE_CALIBRATING."},
    {"annotation listing throws", kConnected, kAsFound, throwsFrom("vx_eeg_manager_get_annotations"), kHostWorks, 1,
     [] { return inputsOf(makeChar("get_annotations")); }, kNative,
     "vx_eeg_manager_get_annotations threw native exception: radio jammed"},
    {"annotation clear throws something else", kConnected, kAsFound,
     throwsOtherFrom("vx_eeg_manager_clear_annotations"), kHostWorks, 1,
     [] { return inputsOf(makeChar("clear_annotations")); }, kNative,
     "vx_eeg_manager_clear_annotations threw an unknown native exception."},

    // ---- a running stream, its chunks queueing meanwhile ----
    {"sample rate while streaming", kStreaming, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("set_sample_rate"), payloadOf({{"rate_hz", makeDouble(250)}})); },
     kStreamingState, "Cannot change sample rate while streaming."},
    {"channel state while streaming", kStreaming, kAsFound, kNoFault, kHostWorks, 1,
     [] {
         // Apart from the running stream nothing stands against this call. If the streaming check
         // were lost, the channel would be switched off, the call would succeed and the row would
         // fail.
         return inputsOf(makeChar("set_channel_enabled"),
                         payloadOf({{"channel_id", makeDouble(1)}, {"enabled", makeDouble(0)}}));
     },
     kStreamingState, "Cannot change channel state while streaming."},
    {"gain while streaming", kStreaming, kAsFound, kNoFault, kHostWorks, 1,
     [] {
         // The same payload reaches the SDK's setter when the device is connected without a
         // stream, so the refusal here comes from the stream and not from the values.
         return inputsOf(makeChar("set_channel_gain"),
                         payloadOf({{"channel_id", makeDouble(1)}, {"gain_mode", makeDouble(2)}}));
     },
     kStreamingState, "Cannot change channel gain while streaming."},
    {"bias while streaming", kStreaming, kAsFound, kNoFault, kHostWorks, 1,
     [] {
         // Polarity is given as a plain number, one of the accepted types, to keep the type error
         // of the connected rows out of the way.
         return inputsOf(makeChar("set_channel_bias"),
                         payloadOf({{"channel_id", makeDouble(1)}, {"polarity", makeDouble(1)}}));
     },
     kStreamingState, "Cannot change channel bias while streaming."},
    {"stop refused", kStreaming, kAsFound, statusOf("vx_eeg_manager_stop_stream", 9), kHostWorks, 1,
     [] { return inputsOf(makeChar("stop_stream")); }, "vexora:sdk:updateDisconnected",
     "vx_eeg_manager_stop_stream failed with status VX_ERROR_UPDATE_FAILED_DEVICE_DISCONNECTED."},
    {"stop throws", kStreaming, kAsFound, throwsFrom("vx_eeg_manager_stop_stream"), kHostWorks, 1,
     [] { return inputsOf(makeChar("stop_stream")); }, kNative,
     "vx_eeg_manager_stop_stream threw native exception: radio jammed"},
    {"read with a bad timeout while streaming", kStreaming, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("read_chunk"), payloadOf({{"timeout_ms", makeDouble(-kInf)}})); }, kArg,
     "\"timeout_ms\" must be finite."},
    {"read with a bad drain while streaming", kStreaming, kAsFound, kNoFault, kHostWorks, 1,
     [] {
         // The timeout is valid so that the error has to come from drain. A 2 by 1 matrix is
         // numeric but not a scalar, which separates this message from the one about the type.
         return inputsOf(makeChar("read_chunk"),
                         payloadOf({{"timeout_ms", makeDouble(1)}, {"drain", standin::makeDoubleMatrix(2, 1)}}));
     },
     kArg, "\"drain\" must be a scalar value."},
    {"max_buffer_chunks negative while streaming", kStreaming, kAsFound, kNoFault, kHostWorks, 1,
     [] { return inputsOf(makeChar("start_stream"), payloadOf({{"max_buffer_chunks", makeDouble(-5)}})); }, kArg,
     "\"max_buffer_chunks\" must be positive."},
};

// Gives the suffix of each test's name. GoogleTest requires such names to be unique and free of
// spaces and punctuation, hence "DeviceGone" as one word.
const char* deviceName(DeviceState state) {
    // With no default branch, a compiler that warns about unhandled enumerators can point here
    // when a state is added.
    switch (state) {
        case DeviceState::None:
            return "NoDevice";
        case DeviceState::Disconnected:
            return "DeviceGone";
        case DeviceState::Connected:
            return "Connected";
        case DeviceState::Streaming:
            return "Streaming";
    }
    return "Unknown";
}

// The device is arranged once per test and then shared by its thousands of calls. Small remains of
// a failed call can therefore add up, which a fresh device for each call would hide.
class FailingCallsLeakTest : public GatewayTest, public ::testing::WithParamInterface<DeviceState> {
protected:
    // A real connection and stream where the case wants them, so the stream
    // thread fills the queue while the calls fail; a manager the SDK reports
    // as not connected for the others.
    void arrangeDevice(DeviceState state) {
        // Has to come before connectFirstDevice(), so that the simulated connection takes no time.
        // A failed ASSERT leaves just this function, which is why the test asks HasFatalFailure()
        // after calling it.
        ASSERT_TRUE(vxsim::set("connect_delay_ms", 0.0));
        switch (state) {
            // Nothing to install. The connect rows also run in this state, and after their
            // failures the gateway must hold the same manager pointer as before.
            case DeviceState::None:
                break;
            case DeviceState::Disconnected:
                installManager(false);
                break;
            case DeviceState::Connected:
                connectFirstDevice();
                break;
            case DeviceState::Streaming:
                connectFirstDevice();
                // No row of this state reads a chunk successfully, so the queue is not emptied
                // during the run. The bound of 16 chunks keeps it from growing with the length of
                // the test. The temporary payload lives until the end of the full expression, so
                // the pointer from get() stays valid throughout the call.
                run("start_stream", payloadOf({{"max_buffer_chunks", makeDouble(16)}}).get());
                break;
        }
    }

    // The device found as arranged: calls that fail must not have changed it.
    ::testing::AssertionResult deviceAsArranged(DeviceState state, VxEegManager* arranged) {
        const GatewayState& gateway = gatewayState();
        // Comparing pointers covers both directions: a manager released by a failed command, and a
        // new one left installed by a failed connect.
        if (gateway.manager != arranged) {
            return ::testing::AssertionFailure() << "the manager changed";
        }
        // In the other two states the pointer is the whole check, as there is no connection or
        // stream to preserve.
        if (state == DeviceState::Connected || state == DeviceState::Streaming) {
            if (!isConnected()) return ::testing::AssertionFailure() << "the device is no longer connected";
            // Works both ways. In Connected a refused start must not leave the gateway streaming,
            // and in Streaming a stop that was refused or threw must leave it streaming, since the
            // next rows depend on that.
            if (isStreaming() != (state == DeviceState::Streaming)) {
                return ::testing::AssertionFailure() << "the stream changed";
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Brings the gateway to where its next command has to call vx_core_init, so that a fault armed
    // there is met. It does nothing when the core is already closed, as it can be after a row
    // whose initialization failed.
    void closeCore() {
        if (gatewayState().coreInitialized) {
            run("close");
        }
    }

    // Arms what the row wants to go wrong. It must run after closeCore(), whose own gateway call
    // would otherwise meet the fault or use up the host conversions counted for the row.
    static void apply(const SdkFault& fault, HostConversions host) {
        if (fault.function != nullptr) {
            ASSERT_TRUE(vxsim::setFault(fault.function, {fault.kind, fault.status, fault.text})) << fault.function;
        }
        // Set for rows without a conversion failure too: zero and zero then asks for none.
        standin::failStringConversionsAfter(host.passing, host.failing);
    }

    // Checks one result in order of usefulness: first that the call failed with the right
    // identifier and message, then that it left no text behind, then that it returned nothing. The
    // first mismatch is reported with its own explanation.
    static ::testing::AssertionResult failedAsExpected(const FailingCall& row, const standin::CallResult& result) {
        ::testing::AssertionResult failed = failedWith(result, row.identifier, row.message);
        // Returned as it is, to keep the explanation failedWith() put into it.
        if (!failed) return failed;
        // Text from mxArrayToString belongs to the gateway until it frees it. The host would clean
        // up at the end of the call and so hide the omission, hence the count must be zero even on
        // the failing paths.
        if (result.textsFreedAtEnd != 0) {
            return ::testing::AssertionFailure() << result.textsFreedAtEnd << " converted texts were not freed";
        }
        for (const Array& output : result.outputs) {
            // Empty output slots are allowed. An array in one of them would mean that a result was
            // built and handed over despite the error.
            if (output) return ::testing::AssertionFailure() << "a failed call handed back a result";
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(FailingCallsLeakTest, EveryCallFailsAsExpectedAndLeavesNothingAlive) {
    const DeviceState state = GetParam();
    std::vector<const FailingCall*> rows;
    for (const FailingCall& row : kFailingCalls) {
        // The pointers go into the constant table, which outlives the test, so no row is copied.
        if (row.device == state) rows.push_back(&row);
    }
    // Without this a state that lost its rows would pass with no call made.
    ASSERT_FALSE(rows.empty());
    const std::size_t allRows = std::size(kFailingCalls);
    // Rounds up, and divides by the whole table rather than this state's rows, so that the four
    // instances together reach the wanted count. With 87 rows and 100000 calls this is 100086 / 87
    // = 1150 rounds, or 100050 calls in total. A wanted count of 1 still gives one full round.
    const std::size_t rounds = (failingCallsWanted() + allRows - 1) / allRows;

    arrangeDevice(state);
    // A fatal failure inside a helper ends the helper, not the test. Without this return the calls
    // would run against a device that was not set up.
    if (HasFatalFailure()) return;
    VxEegManager* const arranged = gatewayState().manager;
    // Taken after the arrangement, so that an array still held from it belongs to the baseline and
    // is not blamed on the first failing call.
    const std::size_t arraysBefore = standin::liveArrayCount();

    std::size_t calls = 0;
    // Going through all rows in each round mixes the kinds of failure, so a row also runs after
    // different failures and not just after itself.
    for (std::size_t round = 0; round < rounds; ++round) {
        for (const FailingCall* row : rows) {
            SCOPED_TRACE(::testing::Message() << row->what << ", round " << round);
            // Comes before apply(), so that closing the core happens with no fault armed.
            if (row->core == Core::Closed) closeCore();
            apply(row->fault, row->host);
            if (HasFatalFailure()) return;
            {
                // The inner block ends the life of the inputs and the result before the live
                // arrays are counted. Moved out of it, they would be counted as leaks.
                const Inputs inputs = row->inputs();
                std::vector<const mxArray*> arguments;
                // These are borrowed pointers. The vector inputs keeps the arrays alive for as
                // long as the call and its checks last.
                for (const Array& input : inputs) arguments.push_back(input.get());
                const standin::CallResult result = call(row->nlhs, arguments);
                ASSERT_TRUE(failedAsExpected(*row, result));
            }
            // A row may end before its fault is met, and a fault still armed would then strike the
            // next row or the checks below.
            vxsim::clearFaults();
            // Does the same for the host: a conversion failure that was not used up must not spill
            // into the next call.
            standin::failNextStringConversions(0);
            ++calls;
            // An exact comparison after each call, so that the first leaking row is named by the
            // trace. It also catches a count that falls, as when an array is destroyed that the
            // call did not own.
            ASSERT_EQ(standin::liveArrayCount(), arraysBefore) << "MATLAB arrays left alive";
            ASSERT_TRUE(deviceAsArranged(state, arranged));
        }
    }
    // Read once after the loop, because the simulation's counter keeps any use of a freed manager
    // that happened during the run.
    EXPECT_EQ(simNumber("stale_handle_calls"), 0.0);
    // The number of calls this state made, for the test report. With the default count the state
    // without a device has 45 rows and records 45 * 1150 = 51750.
    RecordProperty("failing_calls", static_cast<int>(calls));
}

// Makes one test per state, so that a state can be run alone by its name. A new DeviceState must
// be added to this list as well, or the rows written for it are not run.
INSTANTIATE_TEST_SUITE_P(Devices, FailingCallsLeakTest,
                         ::testing::Values(DeviceState::None, DeviceState::Disconnected, DeviceState::Connected,
                                           DeviceState::Streaming),
                         [](const ::testing::TestParamInfo<DeviceState>& device) { return deviceName(device.param); });

}  // namespace
