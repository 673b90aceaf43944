// The byte format of one fuzz input: the tables that give bytes their meaning,
// the reader the fuzzer decodes with, and the writer the seed corpus is made
// with. README.md in this folder describes the format in prose.
//
// Every choice is one byte taken modulo the size of its table, so any byte
// string is a valid input and a mutation of one byte changes one choice. A
// reader past the end yields zeros: a truncated input ends with the first
// entry of every table (the op "call", the command "status", ...).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "standin/host.h"
#include "vxsim/control.h"

namespace fuzz {

// ---- ops: what one step of an input does ----

enum class Op : std::uint8_t {
    Call,            // a gateway call of any shape: [command] [shape] [payload value] ([third input value])
    SetFault,        // vxsim::setFault: [function] [kind] [status byte] [text]
    ClearFaults,     // vxsim::clearFaults
    SetProperty,     // vxsim::set: [row of kProperties]
    PushChunk,       // vxsim::pushChunk: [channels] [samples] per channel: [type] [flags]; then [fill]
    DropConnection,  // vxsim::dropConnection on the newest manager
    ReadChunk,       // read_chunk with a short wait: [timeout] [drain]
    Pause,           // sleep a few ms so the SDK's threads move on: [ms]
    ConnectTo,       // connect with device_name from kTexts: [text]
    ExitHook,        // the host runs the gateway's exit hook, as MATLAB does when it exits
    Count
};
inline constexpr std::size_t kOpCount = static_cast<std::size_t>(Op::Count);

// At most this many ops are run from one input; the rest is ignored.
inline constexpr std::size_t kMaxOpsPerInput = 48;

// ---- commands ----

// The 23 commands of the SDK's and the gateway's own 10, in the order of its command table.
// clang-format off
inline const std::vector<std::string> kCommands = {
    "status", "ping", "init", "close", "scan", "connect", "disconnect", "is_connected", "is_streaming",
    "get_device_info", "get_device_features", "get_battery_info", "set_channel_enabled", "set_channel_gain",
    "set_channel_bias", "set_sample_rate", "load_config", "start_stream", "read_chunk", "stop_stream", "annotate",
    "get_annotations", "clear_annotations", "clock", "clock_fit", "set_link_latency", "lsl_open", "lsl_close",
    "lsl_status", "lsl_push_markers", "lsl_subscribe", "lsl_markers", "lsl_unsubscribe",
};
// clang-format on

// Names that are not commands, or only nearly.
inline const std::vector<std::string> kOddCommandNames = {
    "",
    "Status",
    " ping ",
    "stat",
    "st%sat%d%%us",
    std::string("status\0tail", 11),  // a command followed by a NUL and more
    std::string(300, 'x'),
    "statu\xc3\x9f",
    "connect\n",
    "CLOSE",
};

// Command selector: below kCommands.size() a command, then the odd names,
// and the last value a command argument that is a value of any class
// (decoded as a value, as a payload is).
inline std::size_t commandChoices() { return kCommands.size() + kOddCommandNames.size() + 1; }

// Shape byte of a call. Bits 0-1: inputs (command and payload; command only;
// none; command, payload and one more). Bits 2-3: outputs (1, 0, 2, 1).
// Bits 4-6: the stand-in host's text conversions that fail during the call
// (row of kConversionFailures).
inline constexpr int kInputCounts[] = {2, 1, 0, 3};
inline constexpr int kOutputCounts[] = {1, 0, 2, 1};
struct ConversionFailure {
    int succeeding;  // conversions that pass first
    int failing;     // conversions that then fail
};
inline constexpr ConversionFailure kConversionFailures[] = {{0, 0}, {0, 0}, {0, 0}, {0, 0},
                                                            {0, 1}, {1, 1}, {2, 1}, {0, 8}};

// ---- values (payloads, fields, cells, odd commands) ----

enum class ValueKind : std::uint8_t {
    Absent,        // a field left unset ([]); as a whole payload, a 0-by-0 double
    Empty,         // [class] [dims]: an empty array of any class
    NumberScalar,  // [class] [number]
    NumberMatrix,  // [class] [rows] [cols] [first number]: numbers of the table from there on
    Logical,       // [rows] [cols] [bits]
    Text,          // [text]: a char row from kTexts
    CharRows,      // [rows] [cols]: a char matrix of blanks
    Cell,          // [rows] [cols] then up to 4 element values
    Struct,        // [fields] then per field: [name] [value]
    StructArray,   // [rows] [cols] [fields] then per field: [name] [value of element 0] [value of element 1]
    Count
};
inline constexpr std::size_t kValueKindCount = static_cast<std::size_t>(ValueKind::Count);
// Containers nest this deep at most; deeper ones become empty arrays.
inline constexpr int kMaxValueDepth = 3;
// Rows and columns of generated matrices are below this.
inline constexpr std::size_t kMaxDimension = 4;

inline const std::vector<standin::ClassId> kClasses = {
    standin::ClassId::Double, standin::ClassId::Single, standin::ClassId::Int8,    standin::ClassId::UInt8,
    standin::ClassId::Int16,  standin::ClassId::UInt16, standin::ClassId::Int32,   standin::ClassId::UInt32,
    standin::ClassId::Int64,  standin::ClassId::UInt64, standin::ClassId::Logical, standin::ClassId::Char,
    standin::ClassId::Cell,   standin::ClassId::Struct,
};

// Dimensions of empty arrays.
struct Dims {
    std::size_t rows;
    std::size_t cols;
};
inline constexpr Dims kEmptyDims[] = {{0, 0}, {1, 0}, {0, 1}, {0, 3}};

// Numbers that sit on the edges the gateway's readers and range checks care
// about: signs, non-finite values, subnormals, truncation, the 16- and 32-bit
// limits, rates, gains, polarities and channel numbers.
inline const std::vector<double> kNumbers = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    2.0,
    3.0,
    0.4,
    0.5,
    0.9,
    1.9,
    2.7,
    -0.5,
    std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min(),
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    1e12,
    3e9,
    2147483647.0,
    2147483648.0,
    -2147483648.0,
    -2147483649.0,
    65535.0,
    65536.0,
    33.0,
    34.0,
    4.0,
    5.0,
    6.0,
    8.0,
    12.0,
    7.0,
    250.0,
    500.0,
    1000.0,
    2000.0,
    4000.0,
    8000.0,
    16000.0,
    100.0,
    255.0,
    256.0,
    1e300,
    4294967296.0,
    9007199254740993.0,
    18446744073709551616.0,
};

// clang-format off
inline const std::vector<std::string> kFieldNames = {
    "device_name",       "message",    "channel_id", "enabled",     "gain_mode",    "polarity", "rate_hz",
    "max_buffer_chunks", "timeout_ms", "drain",      "Device_Name", "unused_field", "a",
    "messages",          "clock_s",    "publish_annotations",       "buffer_markers",
};
// clang-format on

// Texts: the simulated devices by name and by MAC address (one in lower
// case), names not in range, blanks, format directives, NULs inside, long
// texts and non-ASCII ones.
// clang-format off
inline const std::vector<std::string> kTexts = {
    "TERN-3F1A",
    "KITE-52C7",
    "ROOK-08D3",
    "LYX-91E4",
    "WREN1-6B25",
    "WREN-C40E",
    "WREN-C471",
    "C4:7D:2E:10:3F:1A",
    "c4:7d:2e:13:91:e4",
    "C4:7D:2E:15:C4:71",
    "NOPE-0000",
    "TERN-3F1A ",
    "",
    " ",
    "eyes closed",
    "%s%d%n%%",
    std::string("a\0b", 3),
    std::string("\0lead", 5),
    std::string(5000, 'b'),
    std::string(70000, 'a'),
    "\xc3\x9c" "n\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9 \xe2\x9c\x93",
};
// clang-format on

// ---- simulated SDK: faults and properties ----

inline const std::vector<vxsim::FaultKind> kFaultKinds = {
    vxsim::FaultKind::Status,     vxsim::FaultKind::Null, vxsim::FaultKind::ThrowStd,
    vxsim::FaultKind::ThrowOther, vxsim::FaultKind::None,
};
inline const std::vector<std::string> kFaultTexts = {"", "device on fire", "100% %s %n", std::string(2000, 'e')};

struct PropertyRow {
    const char* name;
    vxsim::Value value;
};

// Property changes worth making. Delays stay at a few ms, so an input stays
// quick. Settings that make the gateway wait out its full limit (a device that
// never comes up, a stream that never starts or stops) are reachable; the
// fuzzer skips the one command each would stall instead (see slowPathAhead
// in gateway_fuzzer.cpp), and the unit tests cover those waits.
inline const std::vector<PropertyRow> kProperties = {
    {"connect_delay_ms", 0.0},
    {"connect_delay_ms", 3.0},
    {"connect_callback_delay_ms", -1.0},
    {"connect_callback_delay_ms", 0.0},
    {"connect_callback_delay_ms", 4.0},
    {"connect_result", 0.0},
    {"connect_result", 1.0},
    {"connect_result", 2.0},
    {"connect_callback", 0.0},
    {"connect_callback", 1.0},
    {"connect_comes_up", 0.0},
    {"connect_comes_up", 1.0},
    {"stream_start_delay_ms", 0.0},
    {"stream_start_delay_ms", 3.0},
    {"stream_stop_delay_ms", 0.0},
    {"stream_stop_delay_ms", 3.0},
    {"stream_starts", 0.0},
    {"stream_starts", 1.0},
    {"stream_stops", 0.0},
    {"stream_stops", 1.0},
    {"calibrating", 1.0},
    {"calibrating", 0.0},
    {"chunk_removal_waits", 0.0},
    {"chunk_removal_waits", 1.0},
    {"chunk_delivery_delay_ms", 0.0},
    {"chunk_delivery_delay_ms", 2.0},
    {"channel_types_delay_ms", 0.0},
    {"channel_types_delay_ms", 2.0},
    {"channel_types", std::vector<double>{}},
    {"channel_types", std::vector<double>{0}},
    {"channel_types", std::vector<double>{0, 1, 2, 3}},
    {"channel_types", std::vector<double>{4, 7, 255}},
    {"channel_types", std::vector<double>(40, 3)},
    {"samples_per_packet", std::vector<double>{}},
    {"samples_per_packet", 1.0},
    {"samples_per_packet", 0.0},
    {"samples_per_packet", 5000.0},
    {"samples_per_packet", -3.0},
    {"frequency_code", std::vector<double>{}},
    {"frequency_code", 0.0},
    {"frequency_code", 5.0},
    {"frequency_code", 7.0},
    {"frequency_code", 200.0},
    {"model", std::vector<double>{}},
    {"model", 1.0},
    {"model", 3.0},
    {"model", 5.0},
    {"model", 6.0},
    {"model", 255.0},
    {"electrode_count", std::vector<double>{}},
    {"electrode_count", 0.0},
    {"electrode_count", 255.0},
    {"has_accel", 0.0},
    {"has_gyro", 2.0},
    {"is_bipolar", 1.0},
    {"hardware_version", std::vector<double>{255, 255, 255}},
    {"firmware_version", std::vector<double>{0, 0, 0}},
    {"serial_number", std::numeric_limits<std::uint64_t>::max()},
    {"battery_level", 0.0},
    {"battery_level", 255.0},
    {"charger_connected", 1.0},
    {"charging", 7.0},
    {"core_version", std::vector<double>{0, 0, 0}},
    {"config_log_path", std::string(199, 'p')},
    {"config_update_path", std::string("%s")},
    {"config_chunk_size", 0.0},
    {"config_chunk_size", std::numeric_limits<std::uint64_t>::max()},
    {"config_log_level", 255.0},
    {"config_adapter_index", 9.0},
    {"scan_duration_ms", 2.0},
    {"line_frequency_hz", 1000.0},
    {"seed", std::uint64_t{12345}},
};

// ---- pushed chunks ----

inline constexpr std::uint64_t kPushChannelCounts[] = {0, 1, 2, 3, 4, 8, 39};
inline constexpr std::uint64_t kPushSampleCounts[] = {0, 1, 2, 5, 25, 256};
// The four type codes the SDK defines, and some it does not.
inline constexpr std::uint8_t kPushTypeCodes[] = {0, 1, 2, 3, 4, 7, 200, 255};
// Channels beyond this many take the last described channel's type and flags.
inline constexpr std::size_t kDescribedPushChannels = 8;
enum class Fill : std::uint8_t { Zeros, Counting, AllOnes, Scrambled, Count };
// Flags byte of a pushed channel: bit 0, the channel's pointer is null.
inline constexpr std::uint8_t kNullChannel = 0x01;

// ---- reads ----

// read_chunk waits at most this long in an input (ms); larger waits in
// payloads are cut down to it (see clampWait in gateway_fuzzer.cpp).
inline constexpr double kMaxReadWaitMs = 5.0;
inline constexpr double kReadTimeouts[] = {0.0, 1.0, 3.0, -1.0};
inline constexpr std::uint8_t kPauseMsChoices = 5;  // Pause sleeps 0 to 4 ms

// ---- reading an input ----

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool exhausted() const { return position_ >= size_; }
    std::uint8_t byte() { return exhausted() ? 0 : data_[position_++]; }
    // One byte as an index into a table of `count` entries.
    std::size_t choice(std::size_t count) { return count == 0 ? 0 : byte() % count; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// ---- writing an input (the seed corpus) ----

class ByteWriter {
public:
    ByteWriter& op(Op which) { return put(static_cast<std::uint8_t>(which)); }
    ByteWriter& put(std::size_t byte) {
        bytes_.push_back(static_cast<std::uint8_t>(byte));
        return *this;
    }
    ByteWriter& kind(ValueKind which) { return put(static_cast<std::uint8_t>(which)); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace fuzz
