// Coverage-guided fuzzer of the gateway: each input is a short sequence of
// gateway calls of every shape, interleaved with faults, property changes,
// pushed chunks and lost links of the simulated SDK (fuzz_input.h says how
// bytes become steps). After every step it checks what must hold whatever
// happened; a broken invariant prints the steps so far and aborts, which
// libFuzzer records as a crash.
//
// Run with --write-seeds=DIR to write the hand-made seed corpus into DIR.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/gateway_state.h"
#include "device/device_link.h"
#include "fuzz_input.h"
#include "gateway/close_unload.h"
#include "mex.h"
#include "standin/host.h"
#include "stream/chunk_queue.h"
#include "stream/stream_state.h"
#include "vxcore.h"
#include "vxsim/control.h"

namespace {

using standin::Array;
using standin::ClassId;

// ---- every identifier a gateway failure may carry ----

const char* const kKnownIdentifiers[] = {
    // misuse of the gateway and its own failures
    "vexora:mex:invalidArgument",
    "vexora:mex:tooManyOutputs",
    "vexora:mex:unsupportedCommand",
    "vexora:mex:runtimeError",
    // the gateway's state forbids the command
    "vexora:state:notConnected",
    "vexora:state:streaming",
    "vexora:state:notStreaming",
    // what the SDK threw
    "vexora:sdk:nativeException",
    // the SDK's status codes, and the gateway's own refusals named like them
    "vexora:sdk:error",
    "vexora:sdk:connection",
    "vexora:sdk:unsupportedDevice",
    "vexora:sdk:wrongValue",
    "vexora:sdk:bluetoothNotEnabled",
    "vexora:sdk:bluetoothAdapterNotFound",
    "vexora:sdk:adapterOutOfIndex",
    "vexora:sdk:updateFileNotFound",
    "vexora:sdk:updateStartFailed",
    "vexora:sdk:updateDisconnected",
    "vexora:sdk:annotationUnavailableCalibrating",
    "vexora:sdk:noDevicesFound",
    "vexora:sdk:notAllManagersClosed",
    "vexora:sdk:coreNotInitialized",
    "vexora:sdk:pathNotFound",
    // the SDK's initialisation codes
    "vexora:sdk:initFailed",
    "vexora:sdk:configType",
    "vexora:sdk:wrongAdapterValue",
    "vexora:sdk:incompatibleVersion",
    "vexora:sdk:configParse",
    "vexora:sdk:invalidPath",
    // the Lab Streaming Layer's (liblsl missing or too old, outlets, the marker inlet)
    "vexora:lsl:notFound",
    "vexora:lsl:tooOld",
    "vexora:lsl:alreadyOpen",
    "vexora:lsl:outletFailed",
    "vexora:lsl:streamNotFound",
    "vexora:lsl:notMarkers",
    "vexora:lsl:openFailed",
    "vexora:lsl:alreadySubscribed",
    "vexora:lsl:notSubscribed",
    "vexora:lsl:notOpen",
};

// The comparison is exact and case-sensitive, so a misspelt or newly added identifier counts as
// unknown until it has a row in kKnownIdentifiers. runCall relies on this to turn a gateway
// failure with an unlisted identifier into a broken invariant, so a new error in the gateway needs
// a new row here.
bool isKnownIdentifier(const std::string& identifier) {
    return std::any_of(std::begin(kKnownIdentifiers), std::end(kKnownIdentifiers),
                       [&](const char* known) { return identifier == known; });
}

// Commands that may wait up to their limit, and so are run only when the
// wait is known to end quickly; an input runs at most this many of them (each
// costs up to a few poll periods of 100 ms).
constexpr int kMaxWaitingCommandsPerInput = 8;
// No call may take longer: the waits ahead of every call are known to be
// short, so a call this slow waited for something that did not come.
constexpr std::chrono::seconds kSlowCallLimit{5};

// ---- what one input has done so far ----

enum class Expectation { Unknown, Yes, No };

// One of these lives on runInput's stack for the length of an input. The steps write into it, and
// slowPathAhead, checkState and leaveInput read it to work out what the gateway is allowed to do,
// so it has to follow what was really done to the simulated SDK. Nothing carries over to the next
// input.
struct InputRun {
    // A mirror of the faults armed in the simulated SDK, keyed by function name. setFaultStep adds
    // and erases entries, and the two places that call vxsim::clearFaults clear this map as well.
    // If the two drifted apart, queryAnswer would predict the wrong answer, and checkState would
    // report false violations or miss real ones.
    std::map<std::string, vxsim::Fault> faults;  // active, by SDK function
    // A fault was armed on these during the input, so the SDK may have
    // refused work the gateway asked for quietly and then forgot about.
    bool coreCloseMayHaveFailed = false;
    // Like coreCloseMayHaveFailed, this flag stays set until the input ends, even after the fault
    // is cleared. A manager whose free failed once stays live in the SDK, so the count of live
    // managers can remain higher than the gateway's own count from then on.
    bool managerFreeMayHaveFailed = false;
    // Whether the gateway's manager has the chunk callback registered, as the
    // last successful connect, start_stream or stop_stream left it.
    Expectation chunkCallback = Expectation::Unknown;
    // Counts connect, start_stream and stop_stream calls that were really run. One that
    // gatewayCall skips does not use up the budget of kMaxWaitingCommandsPerInput.
    int waitingCommands = 0;
    std::vector<std::string> steps;  // for the report of a broken invariant
};

// Points at the InputRun on runInput's stack, and is null between inputs. It spares the helpers
// that record or report steps from taking the run as a parameter; they accept null, so they can be
// called before or after an input too.
InputRun* currentRun = nullptr;

// Because it does not return, callers go on after the check as if the condition held: simSetting
// dereferences its optional and checkReadResult reads its fields without an else branch. A version
// that returned would turn those lines into reads of empty values.
[[noreturn]] void violated(const std::string& what) {
    std::fprintf(stderr, "\ngateway fuzzer: invariant broken: %s\n", what.c_str());
    if (currentRun != nullptr) {
        std::fprintf(stderr, "steps of this input:\n");
        for (std::size_t i = 0; i < currentRun->steps.size(); ++i) {
            std::fprintf(stderr, "  %2zu. %s\n", i + 1, currentRun->steps[i].c_str());
        }
    }
    // abort does not promise to flush open streams, so the report is pushed out first; otherwise
    // the list of steps could be lost with the process.
    std::fflush(stderr);
    std::abort();
}

// A step is recorded before its action runs, so a call that breaks an invariant or crashes is
// already the last one in the report. runCall later appends the outcome to this same entry, which
// is why no other step may be recorded between the two.
void step(std::string description) {
    if (currentRun != nullptr) {
        currentRun->steps.push_back(std::move(description));
    }
}

// ---- the simulated SDK as the checks see it ----

// A numeric property; nullopt when the simulated SDK has no such property
// or it holds no number (the newest manager's properties are [] without one).
std::optional<double> simNumber(const char* name) {
    vxsim::Value value;
    if (!vxsim::get(name, value)) {
        return std::nullopt;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return *number;
    }
    // Whole numbers become doubles so that callers deal with one type. Values up to 2^53 convert
    // exactly, far beyond the small counts and flags that the checks compare.
    if (const auto* whole = std::get_if<std::uint64_t>(&value)) {
        return static_cast<double>(*whole);
    }
    // A list counts as a number when it has exactly one element. An empty list, which stands for
    // no value, and a list of two or more both end in nullopt, so the check that asked is skipped
    // rather than fed a made-up number.
    if (const auto* list = std::get_if<std::vector<double>>(&value); list != nullptr && list->size() == 1) {
        return (*list)[0];
    }
    return std::nullopt;
}

// For properties that must exist for the fuzzer to reason at all, such as connect_result.
// simNumber is the choice for values that may be missing, because there nullopt means that the
// check does not apply; here a missing number ends the run.
double simSetting(const char* name) {
    const std::optional<double> value = simNumber(name);
    if (!value) {
        violated(std::string("the simulated SDK has no number property ") + name);
    }
    return *value;
}

// A list or a number under this name counts as a violation just as a missing property does, so the
// std::get at the end cannot throw. An empty text passes, and checkState reads it as no device
// connected.
std::string simText(const char* name) {
    vxsim::Value value;
    if (!vxsim::get(name, value) || !std::holds_alternative<std::string>(value)) {
        violated(std::string("the simulated SDK has no text property ") + name);
    }
    return std::get<std::string>(value);
}

// What a boolean SDK query answers under the fault armed on it.
enum class QueryAnswer { Real, AlwaysFalse, AlwaysTrue };

// Predicts what the gateway hears from a yes-or-no SDK query, so the checks can tell an answer
// that reflects the simulated device from one forced by a fault. Real means that the status may be
// compared with the SDK's properties; the other two mean that the comparison would prove nothing.
QueryAnswer queryAnswer(const InputRun& run, const char* function) {
    const auto found = run.faults.find(function);
    if (found == run.faults.end()) {
        return QueryAnswer::Real;
    }
    switch (found->second.kind) {
        case vxsim::FaultKind::Status:
            // The low byte alone decides, so a status of 3 reads as true and one of 0 or 256 as
            // false. hasStatusFault applies the same mask, and the two must agree on what a status
            // means.
            return (found->second.status & 0xFFu) != 0 ? QueryAnswer::AlwaysTrue : QueryAnswer::AlwaysFalse;
        case vxsim::FaultKind::ThrowStd:
        case vxsim::FaultKind::ThrowOther:
            return QueryAnswer::AlwaysFalse;  // the gateway's quiet queries read a throw as false
        // A null fault does not change a query that returns no pointer, so the answer still comes
        // from the simulated device.
        case vxsim::FaultKind::Null:
        case vxsim::FaultKind::None:
            break;
    }
    return QueryAnswer::Real;
}

// False for a function without a fault and for one that throws, so a caller asking for status 0
// does not confuse "answers 0" with "no fault armed".
bool hasStatusFault(const InputRun& run, const char* function, unsigned status) {
    const auto found = run.faults.find(function);
    return found != run.faults.end() && found->second.kind == vxsim::FaultKind::Status &&
           (found->second.status & 0xFFu) == status;
}

// Whether `command` would now wait out its full limit (30 s for connect, 10 s
// for the stream waits): those waits are the unit tests' business, and
// the fuzzer skips the command instead. Conservative: a command that would
// fail quickly for another reason may be skipped too.
// Whether the simulated SDK finds `name` in range, as its connect does: a
// device's name exactly, or its MAC address in any letter case.
bool deviceInRange(const std::string& name) {
    // The sizes are compared first because this form of std::equal takes its length from a and
    // would read past the end of a shorter b. The casts are needed because tolower is undefined
    // for a negative char, and texts from the input tables may hold bytes above 127.
    const auto sameLetters = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    const std::string asPassed = name.c_str();  // the SDK sees the text up to its first NUL
    for (const vxsim::RosterDevice& device : vxsim::roster()) {
        // A roster entry whose name or address is flagged as null cannot match by that field,
        // whatever text the field holds. The name must match letter for letter while the address
        // ignores case, so c4:7d:2e:13:91:e4 finds a device listed in capitals.
        if ((!device.null_name && device.name == asPassed) ||
            (!device.null_mac_address && sameLetters(device.mac_address, asPassed))) {
            return true;
        }
    }
    return false;
}

// `deviceName`: connect's device_name when the step knows it is a plain text.
bool slowPathAhead(const InputRun& run, const std::string& command, const std::optional<std::string>& deviceName) {
    if (command == "connect") {
        // A status fault the gateway takes as success (0, 2) answers so even
        // when the connect did nothing (no such device in range): then no
        // device comes up and no callback reports.
        if ((hasStatusFault(run, "vx_eeg_manager_connect", 0) || hasStatusFault(run, "vx_eeg_manager_connect", 2)) &&
            !(deviceName && deviceInRange(*deviceName))) {
            return true;
        }
        // The connect ends quickly if the device is seen up or the callback reports failure. With
        // connect_comes_up 1, connect_result 1 and no fault, seenUp is true and the call runs. If
        // the connected query is forced to false, seenUp is false and, with result 1, no failure
        // is reported, so it is skipped. With result 0 and the callback on, it fails fast and
        // runs.
        const QueryAnswer connected = queryAnswer(run, "vx_eeg_manager_is_connected");
        const bool comesUp = simSetting("connect_comes_up") != 0 && simSetting("connect_result") != 0;
        const bool reportsFailure = simSetting("connect_callback") != 0 && simSetting("connect_result") == 0;
        const bool seenUp = connected == QueryAnswer::AlwaysTrue || (comesUp && connected == QueryAnswer::Real);
        return !seenUp && !reportsFailure;
    }
    if (command == "start_stream") {
        // start_stream waits until the query says streaming, so a forced true ends the wait at
        // once and a forced false makes it run to the limit. stop_stream below waits for the
        // opposite answer, so its two cases are swapped.
        switch (queryAnswer(run, "vx_eeg_manager_is_streaming")) {
            case QueryAnswer::AlwaysTrue:
                return false;
            case QueryAnswer::AlwaysFalse:
                return true;
            case QueryAnswer::Real:
                break;
        }
        // A faulted start that answers 0 while the device is not really
        // connected (a faulted connected query let the command through)
        // starts nothing.
        const bool startMayDoNothing = hasStatusFault(run, "vx_eeg_manager_start_stream", 0) &&
                                       queryAnswer(run, "vx_eeg_manager_is_connected") == QueryAnswer::AlwaysTrue;
        return simSetting("stream_starts") == 0 || startMayDoNothing;
    }
    if (command == "stop_stream") {
        // A stop waits for the streaming query to turn false. While a fault holds it at true the
        // wait cannot end early, and while one holds it at false the wait is over at the first
        // look.
        switch (queryAnswer(run, "vx_eeg_manager_is_streaming")) {
            case QueryAnswer::AlwaysTrue:
                return true;
            case QueryAnswer::AlwaysFalse:
                return false;
            case QueryAnswer::Real:
                break;
        }
        // Nothing starts streaming behind the fuzzer's back: a start that
        // returned had seen the stream running already.
        return simSetting("stream_stops") == 0 && isStreaming();
    }
    // Other commands are taken as having no long wait. The wait of read_chunk is kept short
    // elsewhere, by clampWait for decoded values and by the kReadTimeouts table for read steps.
    return false;
}

// What the simulated SDK was doing, for the report of a call that hung.
std::string simSnapshot() {
    // Used while a violation is being reported, so it must not raise one itself: it reads through
    // vxsim::get and simNumber, which tolerate missing values, instead of simText and simSetting.
    // A missing value is printed as [].
    vxsim::Value device;
    std::string snapshot = "SDK: connected_device ";
    snapshot += vxsim::get("connected_device", device) && std::holds_alternative<std::string>(device)
                    ? "'" + std::get<std::string>(device) + "'"
                    : std::string("[]");
    for (const char* name : {"pending_callbacks", "live_managers", "core_open", "stream_running"}) {
        const std::optional<double> value = simNumber(name);
        snapshot += std::string(", ") + name + " " + (value ? std::to_string(*value) : std::string("[]"));
    }
    const std::vector<std::string> calls = vxsim::peekCalls();
    snapshot += "; its last calls:";
    // The size is unsigned, so it is tested before the subtraction: with 20 calls the loop starts
    // at 8 and prints the last 12, while with 5 calls a plain size() - 12 would wrap to a huge
    // index and print none.
    for (std::size_t i = calls.size() > 12 ? calls.size() - 12 : 0; i < calls.size(); ++i) {
        snapshot += " " + calls[i];
    }
    return snapshot;
}

// ---- values from bytes ----

bool isNumericClass(ClassId cls) {
    // Works by exclusion, so a class that is not logical, char, cell or struct counts as numeric.
    // decodeValue uses it to decide which classes may be handed to numericArray as they are.
    return cls != ClassId::Logical && cls != ClassId::Char && cls != ClassId::Cell && cls != ClassId::Struct;
}

double numberFromByte(std::uint8_t byte) {
    // The low bytes pick the special values of kNumbers and the rest count up from 0. With a table
    // of N entries, byte N gives 0, N + 1 gives 1 and 255 gives 255 - N. SeedWriter::numberByte is
    // the inverse, so a change here must be made there too.
    return byte < fuzz::kNumbers.size() ? fuzz::kNumbers[byte] : static_cast<double>(byte - fuzz::kNumbers.size());
}

// What a numeric array of class `cls` stores for `value` (MATLAB's cast:
// rounded and saturated for integers, NaN as 0).
double storedAs(ClassId cls, double value) {
    // NaN is handled first because comparisons with it are false and it would slip through min and
    // max. Infinities need no case of their own: they clamp to the ends. std::round sends halves
    // away from zero, so for Int8 the value 2.5 gives 3, -2.5 gives -3 and 1e300 gives 127.
    const auto integer = [value](double low, double high) {
        if (std::isnan(value)) {
            return 0.0;
        }
        return std::min(high, std::max(low, std::round(value)));
    };
    switch (cls) {
        case ClassId::Single:
            return static_cast<double>(static_cast<float>(value));
        case ClassId::Int8:
            return integer(-128.0, 127.0);
        case ClassId::UInt8:
            return integer(0.0, 255.0);
        case ClassId::Int16:
            return integer(-32768.0, 32767.0);
        case ClassId::UInt16:
            return integer(0.0, 65535.0);
        case ClassId::Int32:
            return integer(-2147483648.0, 2147483647.0);
        case ClassId::UInt32:
            return integer(0.0, 4294967295.0);
        case ClassId::Int64:
            // The upper limits of the 64-bit classes are not exact in a double and become 2^63
            // here and 2^64 below. That is enough for clampWait, which uses the result just to
            // compare it with a timeout limit and with 2^31, and does not store it.
            return integer(-9223372036854775808.0, 9223372036854775807.0);
        case ClassId::UInt64:
            return integer(0.0, 18446744073709551615.0);
        default:
            return value;
    }
}

// read_chunk waits for what its timeout_ms truncates to, when that fits 32
// bits: such values are cut down to a few ms.
double clampWait(ClassId cls, double value) {
    // The test looks at the stored value, because saturation can turn a harmless-looking number
    // into a real wait: 1e12 as Int32 is stored as 2147483647, just below 2^31, and is cut. The
    // same 1e12 as a double stays above 2^31 and is passed on unchanged, so oversized timeouts
    // still reach the gateway.
    const double stored = storedAs(cls, value);
    return stored > fuzz::kMaxReadWaitMs && stored < 2147483648.0 ? fuzz::kMaxReadWaitMs : value;
}

// isWait marks values bound for a timeout_ms field. Other numbers must go through uncut, or large
// rates, channel numbers and buffer bounds would not be tried.
Array numericArray(ClassId cls, std::size_t rows, std::size_t cols, std::vector<double> values, bool isWait) {
    if (isWait) {
        for (double& value : values) {
            value = clampWait(cls, value);
        }
    }
    return standin::makeNumeric(cls, rows, cols, values);
}

// Declared ahead because decodeValue and decodeStruct call each other: a struct holds values, and
// a value may be a struct. The depth argument grows with each level and is what ends the
// recursion.
Array decodeValue(fuzz::ByteReader& in, int depth, bool isWait);

// A struct array whose fields are read from the input, with values for the
// first `described` elements. A field whose value is absent exists with
// nothing set, as MATLAB leaves a field it has not been given.
Array decodeStruct(fuzz::ByteReader& in, int depth, fuzz::Dims dims, std::size_t described) {
    // Names and values are gathered first and the array is built afterwards, because makeStruct
    // takes the complete list of fields and values can be set only on fields that exist.
    std::vector<std::string> names;
    std::vector<std::pair<std::size_t, std::pair<std::string, Array>>> values;  // element, name, value
    const std::size_t fieldCount = in.choice(5);
    for (std::size_t f = 0; f < fieldCount; ++f) {
        const std::string& name = fuzz::kFieldNames[in.choice(fuzz::kFieldNames.size())];
        // A name drawn twice gives one field, but its values are still read and queued again. They
        // are set in the order in which they were read, so the value drawn last is the one set
        // last. Reading them in any case keeps the following bytes aligned.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
        for (std::size_t element = 0; element < described; ++element) {
            // Only a field called timeout_ms has its numbers cut down. An absent value is not
            // queued, which leaves the field present but unset in that element.
            Array value = decodeValue(in, depth + 1, name == "timeout_ms");
            if (value) {
                values.emplace_back(element, std::make_pair(name, std::move(value)));
            }
        }
    }
    Array structArray = standin::makeStruct(dims.rows, dims.cols, names);
    for (auto& [element, field] : values) {
        standin::setField(structArray.get(), element, field.first, std::move(field.second));
    }
    return structArray;
}

// Null for an absent value.
Array decodeValue(fuzz::ByteReader& in, int depth, bool isWait) {
    using fuzz::ValueKind;
    // The order in which bytes are read below is the format of the saved corpus. Adding, dropping
    // or reordering a read in one case shifts the meaning of the rest of the input, and the
    // SeedWriter method for that kind must be changed to match.
    auto kind = static_cast<ValueKind>(in.choice(fuzz::kValueKindCount));
    const bool container = kind == ValueKind::Cell || kind == ValueKind::Struct || kind == ValueKind::StructArray;
    // At the depth limit a container becomes an empty double matrix and none of its contents are
    // read. This bounds both the recursion and the number of arrays that a few input bytes can
    // produce.
    if (container && depth >= fuzz::kMaxValueDepth) {
        return standin::makeDoubleMatrix(0, 0);
    }
    switch (kind) {
        case ValueKind::Absent:
        case ValueKind::Count:
            return Array();
        case ValueKind::Empty: {
            const ClassId cls = fuzz::kClasses[in.choice(fuzz::kClasses.size())];
            const fuzz::Dims dims = fuzz::kEmptyDims[in.choice(std::size(fuzz::kEmptyDims))];
            switch (cls) {
                case ClassId::Logical:
                    return standin::makeLogicalMatrix(dims.rows, dims.cols);
                case ClassId::Char:
                    return standin::makeCharMatrix(dims.rows, dims.cols);
                case ClassId::Cell:
                    return standin::makeCell(dims.rows, dims.cols);
                case ClassId::Struct:
                    // This struct array has fields but no elements, which differs from a 1-by-1
                    // struct without fields: code that looks up device_name by field finds the
                    // name and has no element to read.
                    return standin::makeStruct(dims.rows, dims.cols, {"device_name", "timeout_ms"});
                default:
                    return standin::makeNumeric(cls, dims.rows, dims.cols);
            }
        }
        case ValueKind::NumberScalar: {
            const ClassId cls = fuzz::kClasses[in.choice(fuzz::kClasses.size())];
            const double number = numberFromByte(in.byte());
            switch (cls) {
                case ClassId::Logical:
                    return standin::makeLogical(number != 0.0);
                case ClassId::Char:
                    return standin::makeChar(std::to_string(static_cast<long long>(std::fmod(number, 1e15))));
                // A number drawn with class cell is wrapped in a 1-by-1 cell as a double, and with
                // class struct in a field called value. The gateway thus meets a number one level
                // deeper than a plain reader would expect.
                case ClassId::Cell: {
                    Array cell = standin::makeCell(1, 1);
                    standin::setCell(cell.get(), 0, numericArray(ClassId::Double, 1, 1, {number}, isWait));
                    return cell;
                }
                case ClassId::Struct: {
                    Array wrapped = standin::makeStruct(1, 1, {});
                    standin::setField(wrapped.get(), 0, "value", standin::makeDouble(number));
                    return wrapped;
                }
                default:
                    return numericArray(cls, 1, 1, {number}, isWait);
            }
        }
        case ValueKind::NumberMatrix: {
            ClassId cls = fuzz::kClasses[in.choice(fuzz::kClasses.size())];
            // The non-numeric classes cannot be built by makeNumeric, so they fall back to double.
            // The class byte has been consumed either way, which keeps the later reads in place.
            if (!isNumericClass(cls)) {
                cls = ClassId::Double;
            }
            const std::size_t rows = 1 + in.choice(3);
            const std::size_t cols = 1 + in.choice(3);
            const std::size_t first = in.byte();
            std::vector<double> values;
            for (std::size_t i = 0; i < rows * cols; ++i) {
                // One byte fills the whole matrix by walking on through numberFromByte's values,
                // wrapping at 256: a first byte of 254 in a 1-by-3 matrix gives the numbers for
                // 254, 255 and 0. A matrix of up to nine elements thus costs a single byte.
                values.push_back(numberFromByte(static_cast<std::uint8_t>((first + i) % 256)));
            }
            return numericArray(cls, rows, cols, std::move(values), isWait);
        }
        case ValueKind::Logical: {
            const std::size_t rows = 1 + in.choice(3);
            const std::size_t cols = 1 + in.choice(3);
            const std::uint8_t bits = in.byte();
            std::vector<bool> values;
            for (std::size_t i = 0; i < rows * cols; ++i) {
                // Eight bits serve up to nine elements, so the ninth element of a 3-by-3 matrix
                // repeats bit 0. For a 1-by-2 matrix and bits 3, both elements are true.
                values.push_back(((bits >> (i % 8)) & 1u) != 0);
            }
            return standin::makeLogicalMatrix(rows, cols, values);
        }
        case ValueKind::Text:
            return standin::makeChar(fuzz::kTexts[in.choice(fuzz::kTexts.size())]);
        case ValueKind::CharRows: {
            // Two or three rows, so this is not the single row that a text normally is. The column
            // count may be 0, which gives a char array with rows but no characters.
            const std::size_t rows = 2 + in.choice(2);
            const std::size_t cols = in.choice(fuzz::kMaxDimension);
            return standin::makeCharMatrix(rows, cols);
        }
        case ValueKind::Cell: {
            // Sizes run from 0 to 2 each way, so a cell may be empty and has at most four
            // elements, which is the cap in the loop. SeedWriter::cell uses the same cap and must
            // write as many elements as are read here.
            const std::size_t rows = in.choice(3);
            const std::size_t cols = in.choice(3);
            Array cell = standin::makeCell(rows, cols);
            for (std::size_t i = 0; i < std::min<std::size_t>(rows * cols, 4); ++i) {
                Array element = decodeValue(in, depth + 1, false);
                // An absent element is left as the cell was created, so the gateway also meets
                // cells with elements that were not assigned.
                if (element) {
                    standin::setCell(cell.get(), i, std::move(element));
                }
            }
            return cell;
        }
        case ValueKind::Struct:
            return decodeStruct(in, depth, {1, 1}, 1);
        case ValueKind::StructArray: {
            // Values are read for the first two elements, which every size listed here has. In a
            // 1-by-3 or 3-by-1 array the third element keeps all its fields unset.
            constexpr fuzz::Dims kArrayDims[] = {{1, 2}, {2, 1}, {2, 2}, {1, 3}, {3, 1}};
            const fuzz::Dims dims = kArrayDims[in.choice(std::size(kArrayDims))];
            return decodeStruct(in, depth, dims, 2);
        }
    }
    return Array();
}

// ---- gateway calls ----

struct CallOutcome {
    bool failed = false;
    std::string identifier;
    Array result;  // the output when the call succeeded with one
};

// A missing output is tested before its class and size are read. This applies to every command
// that succeeds with one output, so a command that returned a bare number or a struct array would
// fail here.
void checkOneByOneStruct(const mxArray* result, const std::string& command) {
    if (result == nullptr) {
        violated(command + " succeeded with one output asked for but set none");
    }
    if (standin::classOf(result) != ClassId::Struct || standin::rows(result) != 1 || standin::cols(result) != 1) {
        violated(command + " returned " + standin::describe(result) + ", not a 1-by-1 struct");
    }
}

// Whether a call is a step of the input (its outcome goes into the steps'
// report) or one of the checks between steps.
enum class CallRole { Step, Check };

// Every call goes through here: it runs the call as MATLAB would and checks
// what holds for any call whatever its outcome.
CallOutcome runCall(const std::string& label, int nlhs, const std::vector<Array>& inputs,
                    fuzz::ConversionFailure conversionFailure = {0, 0}, CallRole role = CallRole::Step) {
    // These are borrowed pointers: the inputs vector keeps ownership, and the caller must hold it
    // until the call is over. gatewayCall releases it afterwards, before it counts the live
    // arrays.
    std::vector<const mxArray*> raw;
    for (const Array& input : inputs) {
        raw.push_back(input.get());
    }
    // The failures are armed after all inputs are built, so they can hit just the conversions that
    // the gateway makes. With succeeding 1 and failing 1, the first conversion works and the
    // second fails.
    if (conversionFailure.failing > 0) {
        standin::failStringConversionsAfter(conversionFailure.succeeding, conversionFailure.failing);
    }
    const auto started = std::chrono::steady_clock::now();
    standin::CallResult call = standin::call(&mexFunction, nlhs, raw);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // Disarms whatever the call did not use up. A leftover failure would hit a later call, such as
    // the status check after this step, and be blamed on the wrong command.
    standin::failNextStringConversions(0);
    if (elapsed > kSlowCallLimit) {
        violated(label + " took " +
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) +
                 " ms although every wait ahead of it was short; " + simSnapshot());
    }

    CallOutcome outcome;
    outcome.failed = call.failed;
    outcome.identifier = call.identifier;
    // The outcome joins the step's line before any of the checks below, so the report of a
    // violation shows how the call ended. Checks between steps are left out, or the outcome of a
    // status query would be appended to a step it does not belong to.
    if (role == CallRole::Step && currentRun != nullptr && !currentRun->steps.empty()) {
        currentRun->steps.back() +=
            call.failed ? " -> " + call.identifier + ": " + call.message.substr(0, 120) : std::string(" -> ok");
    }
    if (call.failed) {
        if (!isKnownIdentifier(call.identifier)) {
            violated(label + " failed with an identifier outside the gateway's table: " + call.identifier + ": " +
                     call.message);
        }
    } else if (nlhs == 1) {
        // The result is examined while the call still owns it and then moved into the outcome,
        // whose lifetime decides when the array is released for the leak checks. A failed call
        // carries no result, so callers must look at failed first or accept null.
        checkOneByOneStruct(call.outputs.at(0).get(), label);
        outcome.result = std::move(call.outputs[0]);
    } else if (nlhs == 0 && call.ansSet) {
        violated(label + " called without an output left a value behind");
    }
    // Checked for failed calls too: an error path that leaves the gateway early must still give
    // back the texts it converted.
    if (call.textsFreedAtEnd != 0) {
        violated(label + " left " + std::to_string(call.textsFreedAtEnd) + " converted texts unfreed");
    }
    return outcome;
}

// ---- checks of the state, after every step ----

struct StatusView {
    bool connected;
    bool coreInitialized;
    bool managerPresent;
    bool streaming;
};

// The value must be a logical of one element; a double 1 or an empty logical breaks the invariant.
// The class is part of what the gateway promises, since MATLAB code may branch on it.
bool logicalField(const mxArray* result, const char* name, const std::string& command) {
    const mxArray* value = standin::field(result, name);
    if (value == nullptr || standin::classOf(value) != ClassId::Logical || standin::numel(value) != 1) {
        violated(command + " result field " + name + " is " + standin::describe(value) + ", not a logical scalar");
    }
    return standin::logicalValue(value);
}

double numberField(const mxArray* result, const char* name, const std::string& command) {
    const mxArray* value = standin::field(result, name);
    if (value == nullptr || standin::classOf(value) != ClassId::Double || standin::numel(value) != 1) {
        violated(command + " result field " + name + " is " + standin::describe(value) + ", not a double scalar");
    }
    return standin::scalar(value);
}

// Asks the gateway through its own status command, as a MATLAB caller would, so the answer can be
// held against its inner state. The call uses the Check role to keep the step report unchanged,
// and it counts arrays itself because it does not pass through gatewayCall.
StatusView gatewayStatus() {
    StatusView view{};
    const std::size_t baseline = standin::liveArrayCount();
    {
        // The inner block ends the lives of the inputs and the result before the arrays are
        // counted again. The four answers are copied out as plain bools first, so nothing in the
        // view refers to a released array.
        std::vector<Array> inputs;
        inputs.push_back(standin::makeChar("status"));
        CallOutcome outcome = runCall("status (a check)", 1, inputs, {0, 0}, CallRole::Check);
        if (outcome.failed) {
            violated("status failed: " + outcome.identifier);
        }
        const mxArray* status = outcome.result.get();
        view.connected = logicalField(status, "connected", "status");
        view.coreInitialized = logicalField(status, "core_initialized", "status");
        view.managerPresent = logicalField(status, "manager_present", "status");
        view.streaming = logicalField(status, "streaming", "status");
    }
    if (standin::liveArrayCount() != baseline) {
        violated("status leaked " + std::to_string(standin::liveArrayCount() - baseline) + " arrays");
    }
    return view;
}

void checkQueueEmptied(const std::string& after, bool droppedReset) {
    const ChunkQueueView queue = streamState().chunkQueue.view();
    if (!queue.chunks.empty()) {
        violated(after + " left " + std::to_string(queue.chunks.size()) + " chunks in the queue");
    }
    if (droppedReset && queue.droppedChunks != 0) {
        violated(after + " left the dropped count at " + std::to_string(queue.droppedChunks));
    }
    if (queue.intakeOpen) {
        violated(after + " left the chunk intake open");
    }
}

// What holds between the gateway's state, its status answer, the stand-in
// host and the simulated SDK after any step.
void checkState(const InputRun& run, bool linkJustDropped) {
    // The stream can start or end on an SDK thread while status is being answered. The property is
    // therefore read before and after, and the streaming answer is judged only if both readings
    // agree; with 1 before and 0 after, either answer could have been right.
    const std::optional<double> runningBefore = simNumber("stream_running");
    const StatusView status = gatewayStatus();
    const std::optional<double> runningAfter = simNumber("stream_running");
    const GatewayState& state = gatewayState();
    const bool hasManager = state.manager != nullptr;

    if (status.managerPresent != hasManager) {
        violated("status.manager_present disagrees with the gateway's manager");
    }
    if (status.coreInitialized != state.coreInitialized) {
        violated("status.core_initialized disagrees with the gateway's state");
    }
    if (hasManager && state.manager != vxsim::latestManager()) {
        violated("the gateway holds a manager that is not the SDK's newest live one");
    }
    // The checks down to the lock form a chain: a device needs a manager, a manager needs an
    // initialised core, and an initialised core needs the locked MEX file. Unloading the library
    // with any of them alive would leave the SDK calling into code that is gone.
    if (!hasManager && (status.connected || status.streaming)) {
        violated("status reports a device connected or streaming without a manager");
    }
    if (hasManager && !state.coreInitialized) {
        violated("the gateway holds a manager while the core is not initialised");
    }
    if (state.coreInitialized && !state.mexLocked) {
        violated("the core is initialised but the MEX file is not locked");
    }
    // The count must be exactly 1 or 0. Locking twice would leave the file locked after a single
    // unlock, which the gateway's own flag alone would not show.
    if (standin::lockCount() != (state.mexLocked ? 1 : 0)) {
        violated("MEX lock count " + std::to_string(standin::lockCount()) + " while the gateway " +
                 (state.mexLocked ? "holds the lock" : "holds no lock"));
    }
    // A freed handle may appear to work, so the simulator's counter is what reveals its use. It is
    // checked after every step, which places the mistake at the step that made it.
    if (const std::optional<double> stale = simNumber("stale_handle_calls"); stale && *stale != 0) {
        violated("the gateway called the SDK " + std::to_string(*stale) + " times with a freed manager handle");
    }

    if (const std::optional<double> coreOpen = simNumber("core_open")) {
        if (state.coreInitialized && *coreOpen == 0) {
            violated("the gateway takes the core as initialised, but the SDK's core is closed");
        }
        // The SDK's core may outlive the gateway's use of it only if a close could have failed,
        // which the sticky flag records. The opposite case above has no such excuse, since a
        // gateway that believes in a closed core would go on to call into it.
        if (!state.coreInitialized && *coreOpen != 0 && !run.coreCloseMayHaveFailed) {
            violated("the SDK's core is open, but the gateway neither uses it nor could have failed to close it");
        }
    }
    if (const std::optional<double> live = simNumber("live_managers")) {
        // Exactly one live manager is expected while the gateway holds one, and none otherwise.
        // Fewer is wrong in any case; more is accepted once a fault has been armed on the free
        // function in this input, because such a manager stays behind for good.
        const double held = hasManager ? 1 : 0;
        if (*live < held) {
            violated("the gateway holds a manager, but the SDK has none live");
        }
        if (*live != held && !run.managerFreeMayHaveFailed) {
            violated("the SDK has " + std::to_string(*live) + " live managers while the gateway holds " +
                     std::to_string(held) + " and no free could have failed");
        }
    }

    // With a fault on the query, status repeats the forced answer and says nothing about the
    // device, so the comparison is left out. The dropped-link test holds just for the step that
    // dropped it, as a later connect may bring a device up again.
    if (hasManager && queryAnswer(run, "vx_eeg_manager_is_connected") == QueryAnswer::Real) {
        if (status.connected && simText("connected_device").empty()) {
            violated("status.connected is true while the SDK's newest manager has no device");
        }
        if (linkJustDropped && status.connected) {
            violated("status.connected is still true after the device dropped its link");
        }
    }
    if (hasManager && queryAnswer(run, "vx_eeg_manager_is_streaming") == QueryAnswer::Real && runningBefore &&
        runningAfter && *runningBefore == *runningAfter && status.streaming != (*runningAfter != 0)) {
        violated(std::string("status.streaming is ") + (status.streaming ? "true" : "false") +
                 " while the SDK's stream is " + (*runningAfter != 0 ? "running" : "not running"));
    }
    // The expectation is known only after a connect, start_stream or stop_stream that succeeded,
    // and a failed one sets it back to Unknown. Without a manager there is nothing that a callback
    // could be registered on.
    if (hasManager && run.chunkCallback != Expectation::Unknown) {
        if (const std::optional<double> registered = simNumber("chunk_callback_registered")) {
            const bool expected = run.chunkCallback == Expectation::Yes;
            if ((*registered != 0) != expected) {
                violated(std::string("the chunk callback is ") + (*registered != 0 ? "registered" : "not registered") +
                         " after the last successful " + (expected ? "start_stream" : "connect or stop_stream"));
            }
        }
    }
}

// The shape of a read_chunk result: data and meta describe each other.
void checkReadResult(const mxArray* result) {
    const mxArray* data = standin::field(result, "data");
    const mxArray* meta = standin::field(result, "meta");
    if (data == nullptr || meta == nullptr || standin::classOf(data) != ClassId::Double) {
        violated("read_chunk result lacks data or meta: " + standin::describe(result));
    }
    // The flag decides which of two shapes is required. Without data, everything must be empty or
    // zero; the dropped count is exempt, because chunks can have been lost even when none are left
    // to read.
    const bool available = logicalField(meta, "available", "read_chunk meta");
    const double channels = numberField(meta, "channel_count", "read_chunk meta");
    const double chunkCount = numberField(meta, "chunk_count", "read_chunk meta");
    const double samples = numberField(meta, "sample_count", "read_chunk meta");
    // Called for its check alone: the field must exist and be a double scalar, but any count is
    // acceptable.
    numberField(meta, "dropped_chunks", "read_chunk meta");
    const mxArray* sizes = standin::field(meta, "chunk_sizes");
    const mxArray* receivedAt = standin::field(meta, "received_at");
    if (!available) {
        if (standin::rows(data) != 0 || standin::cols(data) != 0 || channels != 0 || chunkCount != 0 || samples != 0 ||
            standin::numel(sizes) != 0 || standin::numel(receivedAt) != 0) {
            violated("read_chunk read nothing but describes something: " + standin::describe(result));
        }
        return;
    }
    std::vector<double> sizeValues = standin::doubles(sizes);
    double total = 0;
    for (double size : sizeValues) {
        total += size;
    }
    // Rows are channels and columns are samples. Two chunks of 25 and 5 samples on 3 channels must
    // give a 3-by-30 matrix, chunk_sizes of 25 and 5, a chunk_count of 2, two arrival times and a
    // sample_count of 30. The counts are small whole numbers, so comparing doubles for equality is
    // exact.
    if (chunkCount < 1 || static_cast<double>(standin::rows(data)) != channels ||
        static_cast<double>(standin::cols(data)) != samples || static_cast<double>(sizeValues.size()) != chunkCount ||
        static_cast<double>(standin::numel(receivedAt)) != chunkCount || total != samples) {
        violated("read_chunk's data and meta disagree: " + standin::describe(result));
    }
}

// After a successful command, what it promises about the state.
void checkAfterSuccess(InputRun& run, const std::string& command, const mxArray* result) {
    const GatewayState& state = gatewayState();
    const bool streamingIsReal = queryAnswer(run, "vx_eeg_manager_is_streaming") == QueryAnswer::Real;
    if (command == "connect") {
        if (result != nullptr && logicalField(result, "connected", command)) {
            if (state.manager == nullptr) {
                violated("connect reports a connection but left no manager");
            }
            run.chunkCallback = Expectation::No;
        } else if (result != nullptr && state.manager != nullptr) {
            violated("connect reports no connection but kept its manager");
        }
        checkQueueEmptied("connect", true);
    } else if (command == "start_stream") {
        run.chunkCallback = Expectation::Yes;
        if (!streamState().chunkQueue.view().intakeOpen) {
            violated("start_stream succeeded with the chunk intake closed");
        }
        if (streamingIsReal) {
            if (const std::optional<double> running = simNumber("stream_running"); running && *running == 0) {
                violated("start_stream succeeded but the SDK's stream is not running");
            }
        }
    } else if (command == "stop_stream") {
        run.chunkCallback = Expectation::No;
        checkQueueEmptied("stop_stream", false);
        if (streamingIsReal && result != nullptr && logicalField(result, "stopped", command)) {
            if (const std::optional<double> running = simNumber("stream_running"); running && *running != 0) {
                violated("stop_stream succeeded but the SDK's stream still runs");
            }
        }
    } else if (command == "disconnect" || command == "close") {
        checkQueueEmptied(command, true);
        if (state.manager != nullptr) {
            violated(command + " succeeded but kept the manager");
        }
        if (command == "close" && (state.coreInitialized || state.mexLocked || standin::lockCount() != 0)) {
            violated("close succeeded but left the core initialised or the MEX file locked");
        }
    } else if (command == "read_chunk" && result != nullptr) {
        checkReadResult(result);
    }
}

// What a command that failed leaves uncertain.
void noteFailure(InputRun& run, const std::string& command) {
    // These three commands change the callback registration at some point on their way, and a
    // failure does not tell how far they got. The expectation stays Unknown until one of them
    // succeeds.
    if (command == "connect" || command == "start_stream" || command == "stop_stream") {
        run.chunkCallback = Expectation::Unknown;
    }
}

// ---- steps ----

std::string describeName(const std::string& name) {
    // Keeps odd texts from spoiling the report: at most 24 bytes are shown, and a byte outside
    // printable ASCII is written as its decimal value, so a newline appears as \x10. A longer text
    // ends in dots.
    std::string shown;
    for (char c : name.substr(0, 24)) {
        shown += (c >= 32 && c < 127) ? std::string(1, c) : "\\x" + std::to_string(static_cast<unsigned char>(c));
    }
    return "'" + shown + (name.size() > 24 ? "...'" : "'");
}

// One gateway call: `command` names the dispatched command when the first
// input is one of the 23 names (empty otherwise). `baseline` is the count of
// live arrays before the inputs were made: once the inputs and the result
// are released, the count must be back there.
void gatewayCall(InputRun& run, const std::string& command, const std::string& label, int nlhs,
                 std::vector<Array> inputs, fuzz::ConversionFailure conversionFailure, std::size_t baseline,
                 const std::optional<std::string>& deviceName = std::nullopt) {
    // The commands that wait on the device, the same three that slowPathAhead knows. A new command
    // that waits would have to be added in both places.
    const bool waits = command == "connect" || command == "start_stream" || command == "stop_stream";
    if (waits && (run.waitingCommands >= kMaxWaitingCommandsPerInput || slowPathAhead(run, command, deviceName))) {
        // The skip is recorded as well, so the list of steps keeps matching the input. The return
        // comes before the budget is charged and before the leak check; the inputs are released
        // when the function ends.
        step(label + " (skipped: it would wait out its limit, or the input has waited enough)");
        return;
    }
    if (waits) {
        ++run.waitingCommands;
    }
    step(label);
    {
        CallOutcome outcome = runCall(label, nlhs, inputs, conversionFailure);
        // With an empty command the gateway got an unknown name or a value that is no name at all.
        // runCall's general checks still apply, but there is no promise of a particular command to
        // test.
        if (!command.empty()) {
            if (outcome.failed) {
                noteFailure(run, command);
            } else {
                checkAfterSuccess(run, command, outcome.result.get());
            }
        }
    }
    // The outcome has gone with the block above and the inputs go here, so what is left over the
    // baseline was made by the gateway and not released. Counting earlier would report the
    // fuzzer's own arrays.
    inputs.clear();
    if (standin::liveArrayCount() != baseline) {
        violated(label + " leaked " + std::to_string(standin::liveArrayCount() - baseline) + " arrays");
    }
}

// Must be built before the inputs are moved into gatewayCall, since it looks at the first of them
// when no known command was chosen. A known command is named even if the shape cuts the inputs
// down to none.
std::string callLabel(const std::string& command, const std::vector<Array>& inputs, int nlhs,
                      fuzz::ConversionFailure conversionFailure) {
    std::string label = "call ";
    if (!command.empty()) {
        label += command;
    } else if (!inputs.empty()) {
        const mxArray* first = inputs[0].get();
        label += standin::classOf(first) == ClassId::Char ? describeName(standin::text(first))
                                                          : standin::describe(first).substr(0, 40);
    }
    label += " with " + std::to_string(inputs.size()) + " inputs, " + std::to_string(nlhs) + " outputs";
    if (conversionFailure.failing > 0) {
        label += ", " + std::to_string(conversionFailure.failing) + " text conversions failing after " +
                 std::to_string(conversionFailure.succeeding);
    }
    return label;
}

void callStep(InputRun& run, fuzz::ByteReader& in) {
    // Taken before the first array is made, so that the inputs decoded below count as extra until
    // gatewayCall has released them.
    const std::size_t baseline = standin::liveArrayCount();
    const std::size_t selector = in.choice(fuzz::commandChoices());
    // One byte holds three choices: bits 0 and 1 pick the input count, bits 2 and 3 the output
    // count, and bits 4 to 6 the conversion failures. The byte 0x16 means row 2 of the first
    // table, row 1 of the second and row 1 of the third. putShape packs it the same way.
    const std::uint8_t shape = in.byte();
    const int inputCount = fuzz::kInputCounts[shape & 3u];
    const int nlhs = fuzz::kOutputCounts[(shape >> 2) & 3u];
    const fuzz::ConversionFailure conversionFailure = fuzz::kConversionFailures[(shape >> 4) & 7u];

    std::string command;
    std::vector<Array> inputs;
    // The selector runs first through the real commands, then through the odd names, and its last
    // value means that an arbitrary value takes the command's place. SeedWriter's call, oddCall
    // and valueCall each write into one of these ranges.
    if (selector < fuzz::kCommands.size()) {
        command = fuzz::kCommands[selector];
        inputs.push_back(standin::makeChar(command));
    } else if (selector < fuzz::kCommands.size() + fuzz::kOddCommandNames.size()) {
        inputs.push_back(standin::makeChar(fuzz::kOddCommandNames[selector - fuzz::kCommands.size()]));
    } else {
        Array odd = decodeValue(in, 1, false);
        // An absent value becomes an empty double matrix, because a call cannot have a hole in its
        // argument list. The payload and the third input below are treated alike.
        inputs.push_back(odd ? std::move(odd) : standin::makeDoubleMatrix(0, 0));
    }
    // The payload's bytes are read whatever the shape, so a change of shape
    // changes nothing else.
    Array payload = decodeValue(in, 0, false);
    inputs.push_back(payload ? std::move(payload) : standin::makeDoubleMatrix(0, 0));
    if (inputCount == 3) {
        Array third = decodeValue(in, 1, false);
        inputs.push_back(third ? std::move(third) : standin::makeDoubleMatrix(0, 0));
    }
    // Cuts the list down to the count chosen by the shape; two or three inputs exist by now. A
    // count of 1 drops the payload after its bytes were read, and a count of 0 drops even the
    // command.
    inputs.resize(static_cast<std::size_t>(inputCount));
    const std::string label = callLabel(command, inputs, nlhs, conversionFailure);
    gatewayCall(run, command, label, nlhs, std::move(inputs), conversionFailure, baseline);
}

void setFaultStep(InputRun& run, fuzz::ByteReader& in) {
    // The list is fetched once and its order defines what the function byte means.
    // SeedWriter::fault looks names up in the same list, so seeds and decoder agree.
    static const std::vector<std::string> functions = vxsim::sdkFunctionNames();
    const std::string& function = functions[in.choice(functions.size())];
    vxsim::Fault fault;
    fault.kind = fuzz::kFaultKinds[in.choice(fuzz::kFaultKinds.size())];
    fault.status = in.byte();
    fault.text = fuzz::kFaultTexts[in.choice(fuzz::kFaultTexts.size())];
    const bool armed = vxsim::setFault(function, fault);
    step("fault " + function + " kind " + std::to_string(static_cast<int>(fault.kind)) + " status " +
         std::to_string(fault.status) + (armed ? "" : " (refused)"));
    // A refused fault is not armed, so the mirror in run.faults must stay as it was.
    if (!armed) {
        return;
    }
    // A fault of kind None takes away the one armed earlier on this function, so the entry is
    // erased rather than stored. The sticky flags below are not taken back, since the earlier
    // fault may have struck already.
    if (fault.kind == vxsim::FaultKind::None) {
        run.faults.erase(function);
        return;
    }
    run.faults[function] = fault;
    if (function == "vx_core_close") {
        run.coreCloseMayHaveFailed = true;
    }
    if (function == "vx_eeg_manager_free") {
        run.managerFreeMayHaveFailed = true;
    }
}

// Covers the alternatives one by one and takes what is left as a list. A further type in
// vxsim::Value would make the final std::get throw, so it would need a branch here.
std::string describeValue(const vxsim::Value& value) {
    if (const auto* number = std::get_if<double>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* whole = std::get_if<std::uint64_t>(&value)) {
        return std::to_string(*whole);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return "text of " + std::to_string(text->size());
    }
    return "list of " + std::to_string(std::get<std::vector<double>>(value).size());
}

void setPropertyStep(fuzz::ByteReader& in) {
    const fuzz::PropertyRow& row = fuzz::kProperties[in.choice(fuzz::kProperties.size())];
    step(std::string("property ") + row.name + " = " + describeValue(row.value));
    // The rows come from the fuzzer's own table and not from free input, so a refusal means that
    // the table and the simulator no longer agree. Carrying on would quietly test nothing.
    if (!vxsim::set(row.name, row.value)) {
        violated(std::string("the simulated SDK refused the property ") + row.name);
    }
}

// Sizes the buffers that pushChunkStep hands over. For 25 samples a float32 channel needs 100
// bytes, a uint8 channel 25 and the others 200. Too small a size would make the gateway read past
// the fuzzer's own buffer and report an error that is not the gateway's.
std::size_t elementBytes(std::uint8_t typeCode) {
    switch (typeCode) {
        case VX_CHANNEL_FLOAT32:
            return 4;
        case VX_CHANNEL_UINT8:
            return 1;
        default:
            return 8;  // the 64-bit types, and room for codes the gateway does not read
    }
}

void pushChunkStep(fuzz::ByteReader& in) {
    const std::uint64_t channelCount = fuzz::kPushChannelCounts[in.choice(std::size(fuzz::kPushChannelCounts))];
    const std::uint64_t samples = fuzz::kPushSampleCounts[in.choice(std::size(fuzz::kPushSampleCounts))];
    std::vector<vxsim::PushChannel> channels(channelCount);
    // Type and null flag live outside the loop on purpose: channels after the first
    // kDescribedPushChannels read no bytes and repeat the last described one. A chunk of many
    // channels therefore costs no more input than a small one.
    std::uint8_t type = VX_CHANNEL_FLOAT64;
    bool null = false;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (c < fuzz::kDescribedPushChannels) {
            type = fuzz::kPushTypeCodes[in.choice(std::size(fuzz::kPushTypeCodes))];
            null = (in.byte() & fuzz::kNullChannel) != 0;
        }
        channels[c].type_code = type;
        channels[c].null_pointer = null;
    }
    const auto fill = static_cast<fuzz::Fill>(in.choice(static_cast<std::size_t>(fuzz::Fill::Count)));
    // The state carries on from channel to channel, so scrambled channels differ from each other
    // while the same input still gives the same bytes each time. The highest byte of each state is
    // the one used.
    std::uint32_t scramble = 0x9E3779B9u ^ in.byte();
    for (std::size_t c = 0; c < channels.size(); ++c) {
        std::vector<unsigned char>& bytes = channels[c].bytes;
        bytes.resize(static_cast<std::size_t>(samples) * elementBytes(channels[c].type_code));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            switch (fill) {
                case fuzz::Fill::Zeros:
                case fuzz::Fill::Count:
                    bytes[i] = 0;
                    break;
                case fuzz::Fill::Counting:
                    // Each channel starts one higher than the one before and wraps at 256, so a
                    // mix-up of channels or samples shows in the data instead of hiding behind
                    // equal values.
                    bytes[i] = static_cast<unsigned char>(i + c);
                    break;
                case fuzz::Fill::AllOnes:
                    bytes[i] = 0xFF;
                    break;
                case fuzz::Fill::Scrambled:
                    scramble = scramble * 1664525u + 1013904223u;
                    bytes[i] = static_cast<unsigned char>(scramble >> 24);
                    break;
            }
        }
    }
    // Without a registered callback nothing is delivered, which is a valid outcome and is merely
    // noted. The effects of a delivered chunk are examined by checkState and by later reads.
    const bool delivered = vxsim::pushChunk(channels, samples);
    step("push " + std::to_string(channelCount) + " channels x " + std::to_string(samples) + " samples" +
         (delivered ? "" : " (no callback registered)"));
}

// A struct payload of named fields.
Array payloadOf(std::vector<std::pair<std::string, Array>> fields) { return standin::makeStruct(std::move(fields)); }

void readChunkStep(InputRun& run, fuzz::ByteReader& in) {
    const std::size_t baseline = standin::liveArrayCount();
    const double timeout = fuzz::kReadTimeouts[in.choice(std::size(fuzz::kReadTimeouts))];
    const std::size_t drainChoice = in.choice(5);
    // Five choices cover the forms of the flag: 0 is logical true, 1 is logical false, and 2, 3
    // and 4 are the doubles 0, 1 and 2. The last is neither of the usual two numbers for a flag.
    Array drain = drainChoice == 0   ? standin::makeLogical(true)
                  : drainChoice == 1 ? standin::makeLogical(false)
                                     : standin::makeDouble(static_cast<double>(drainChoice - 2));
    std::vector<std::pair<std::string, Array>> fields;
    fields.emplace_back("timeout_ms", standin::makeDouble(timeout));
    fields.emplace_back("drain", std::move(drain));
    std::vector<Array> inputs;
    inputs.push_back(standin::makeChar("read_chunk"));
    inputs.push_back(payloadOf(std::move(fields)));
    // A command with the usual shape, one output and no conversion failures, so it gets past the
    // argument checks far more often than a random call does. The timeout comes straight from the
    // table and is not cut by clampWait.
    gatewayCall(run, "read_chunk",
                "read_chunk timeout " + std::to_string(timeout) + " ms, drain choice " + std::to_string(drainChoice), 1,
                std::move(inputs), {0, 0}, baseline);
}

void connectStep(InputRun& run, fuzz::ByteReader& in) {
    const std::size_t baseline = standin::liveArrayCount();
    const std::string& name = fuzz::kTexts[in.choice(fuzz::kTexts.size())];
    std::vector<std::pair<std::string, Array>> fields;
    fields.emplace_back("device_name", standin::makeChar(name));
    std::vector<Array> inputs;
    inputs.push_back(standin::makeChar("connect"));
    inputs.push_back(payloadOf(std::move(fields)));
    // The name is passed along because slowPathAhead cannot look inside the payload. With it, a
    // connect under a status fault of 0 or 2 can still run if the device is in range; a connect
    // from callStep carries no name and is skipped in that case.
    gatewayCall(run, "connect", "connect to " + describeName(name), 1, std::move(inputs), {0, 0}, baseline, name);
}

// MATLAB runs the exit hook when it exits, whatever the lock and whatever the
// SDK does: it must release everything on the gateway's side and never fail.
// The library stays loaded here, so the input goes on as after a close.
void exitHookStep(InputRun& run) {
    step("exit hook");
    const std::size_t baseline = standin::liveArrayCount();
    // Called directly and not through runCall, since it is no MEX call: there is neither an
    // outcome nor an identifier, and an exception that escaped would end the process. Armed faults
    // stay in force, which is what puts its error handling to the test.
    unloadHook();
    const GatewayState& state = gatewayState();
    // Covers the gateway's side alone. Whether the SDK's core or managers were released too is
    // judged by checkState right after, which allows for faults on the close and free functions.
    if (state.manager != nullptr || state.coreInitialized || state.mexLocked || standin::lockCount() != 0) {
        violated("the exit hook left a manager, the core or the MEX lock behind");
    }
    if (standin::liveArrayCount() != baseline) {
        violated("the exit hook made MATLAB arrays");
    }
    checkQueueEmptied("the exit hook", true);
    run.chunkCallback = Expectation::Unknown;
}

// ---- one input from start to end ----

// The world every input starts in: the simulated SDK's defaults with its
// delays cut to nothing, so an input spends its time in the gateway.
void enterFuzzWorld() {
    // Repeated for every input because leaveInput resets the simulator, which brings its default
    // delays back. A missing property stops the run, as each connect or stream start would
    // otherwise spend real time waiting.
    for (const char* delay : {"connect_delay_ms", "stream_start_delay_ms", "stream_stop_delay_ms"}) {
        if (!vxsim::set(delay, 0.0)) {
            violated(std::string("the simulated SDK has no property ") + delay);
        }
    }
}

// The gateway state as at load, without calling the SDK (the simulated SDK
// has just forgotten its managers).
void resetGatewayState() {
    GatewayState& state = gatewayState();
    state.manager = nullptr;
    state.coreInitialized = false;
    state.mexLocked = false;
    state.streamIncompatible = false;
    streamState().sampleRateHz.store(0);
    streamState().chunkQueue.closeIntake();
    deviceLink().end();
    streamState().chunkQueue.drainChunks(true);
    streamState().chunkQueue.setMaxBufferChunks(kDefaultMaxBufferChunks);
}

// Ends an input: close releases whatever the input left, with every fault
// cleared so that nothing keeps it from doing so, and no SDK thread outlives
// the input.
void leaveInput(InputRun& run) {
    // The environment is read once per process, so setting the variable later has no effect. The
    // steps are printed for inputs that pass, while violated prints those of an input that fails.
    static const bool trace = std::getenv("VX_FUZZ_TRACE") != nullptr;
    // Simulator and mirror are cleared together, before close is called. With a fault still armed
    // a failing close could be excused; without one, any failure is the gateway's own.
    vxsim::clearFaults();
    run.faults.clear();
    step("close (end of input)");
    const std::size_t baseline = standin::liveArrayCount();
    {
        std::vector<Array> inputs;
        inputs.push_back(standin::makeChar("close"));
        const CallOutcome outcome = runCall("close (end of input)", 0, inputs);
        if (outcome.failed) {
            violated("close failed without any fault: " + outcome.identifier);
        }
    }
    if (standin::liveArrayCount() != baseline) {
        violated("close leaked arrays");
    }
    const GatewayState& state = gatewayState();
    if (state.manager != nullptr || state.coreInitialized || state.mexLocked || standin::lockCount() != 0) {
        violated("close left a manager, the core or the MEX lock behind");
    }
    // An earlier failed free or close may have left something behind in the SDK that the gateway
    // no longer knows of, and clearing the faults does not bring it back. The sticky flags are
    // therefore still consulted here.
    if (const std::optional<double> live = simNumber("live_managers");
        live && *live != 0 && !run.managerFreeMayHaveFailed) {
        violated("close left live managers in the SDK");
    }
    if (const std::optional<double> coreOpen = simNumber("core_open");
        coreOpen && *coreOpen != 0 && !run.coreCloseMayHaveFailed) {
        violated("close left the SDK's core open");
    }
    if (trace) {
        std::fprintf(stderr, "input of %zu steps:\n", run.steps.size());
        for (const std::string& done : run.steps) {
            std::fprintf(stderr, "  %s\n", done.c_str());
        }
    }
    // Late connect callbacks carry only the gateway's pointers; let them land
    // before the next input's world is made.
    vxsim::waitForCallbacks(200);
    // The simulator forgets its managers first, then the host its lock and arrays, and the
    // gateway's state follows last, because resetGatewayState takes for granted that no SDK object
    // is left behind its pointers.
    vxsim::reset();
    standin::resetHost();
    resetGatewayState();
}

void runInput(const std::uint8_t* data, std::size_t size) {
    InputRun run;
    currentRun = &run;
    enterFuzzWorld();
    fuzz::ByteReader in(data, size);
    // Ends when the bytes run out or after kMaxOpsPerInput steps, whichever comes first, so a long
    // input cannot run without bound. An empty input runs no step, but still goes through the
    // closing checks of leaveInput.
    for (std::size_t count = 0; count < fuzz::kMaxOpsPerInput && !in.exhausted(); ++count) {
        bool linkDropped = false;
        switch (static_cast<fuzz::Op>(in.choice(fuzz::kOpCount))) {
            case fuzz::Op::Call:
                callStep(run, in);
                break;
            case fuzz::Op::SetFault:
                setFaultStep(run, in);
                break;
            case fuzz::Op::ClearFaults:
                step("clear faults");
                vxsim::clearFaults();
                run.faults.clear();
                break;
            case fuzz::Op::SetProperty:
                setPropertyStep(in);
                break;
            case fuzz::Op::PushChunk:
                pushChunkStep(in);
                break;
            case fuzz::Op::DropConnection:
                // True just when a connected manager really lost its link. checkState then insists
                // that status no longer claims a connection, a demand that would be wrong after a
                // drop that did nothing.
                linkDropped = vxsim::dropConnection();
                step(std::string("drop connection") + (linkDropped ? "" : " (no connected manager)"));
                break;
            case fuzz::Op::ReadChunk:
                readChunkStep(run, in);
                break;
            case fuzz::Op::Pause: {
                const std::size_t ms = in.choice(fuzz::kPauseMsChoices);
                step("pause " + std::to_string(ms) + " ms");
                // Gives the simulator's own threads time to deliver chunks and callbacks between
                // two steps, which an uninterrupted run of steps would rarely allow.
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                break;
            }
            case fuzz::Op::ConnectTo:
                connectStep(run, in);
                break;
            case fuzz::Op::ExitHook:
                exitHookStep(run);
                break;
            case fuzz::Op::Count:
                break;
        }
        // Runs after every step, including the skipped and refused ones, so a broken rule is
        // noticed at the step that broke it.
        checkState(run, linkDropped);
    }
    leaveInput(run);
    // The run is about to leave its scope; without this, a later report would follow a dangling
    // pointer.
    currentRun = nullptr;
}

// ---- the seed corpus ----

// How a seed calls the gateway: inputs, outputs, and the row of
// kConversionFailures in effect.
struct CallShape {
    // The defaults describe the ordinary call: a command with a payload and one output. A seed
    // names a shape of its own just where the counts or the conversion failures are the point.
    int inputs = 2;
    int outputs = 1;
    std::size_t conversionFailure = 0;
};

// Writes seeds with the names of the tables rather than their indexes, so a
// table that grows keeps the seeds meaning what they say.
class SeedWriter {
public:
    using Bytes = std::vector<std::uint8_t>;

    // ---- values ----
    static Bytes absent() { return {kind(fuzz::ValueKind::Absent)}; }
    // Writes the bytes in the order in which decodeValue reads them: kind, class, row of
    // kEmptyDims. The value writers below follow the same rule for their kinds, and a mismatch
    // would shift everything after it.
    static Bytes empty(ClassId cls, std::size_t dims = 0) {
        return {kind(fuzz::ValueKind::Empty), classIndex(cls), static_cast<std::uint8_t>(dims)};
    }
    static Bytes number(double value, ClassId cls = ClassId::Double) {
        return {kind(fuzz::ValueKind::NumberScalar), classIndex(cls), numberByte(value)};
    }
    // Sizes are written one lower because the decoder adds 1 to what it reads: a 1-by-2 matrix has
    // the size bytes 0 and 1. Rows and columns must be from 1 to 3.
    static Bytes matrix(ClassId cls, std::size_t rows, std::size_t cols, double first) {
        return {kind(fuzz::ValueKind::NumberMatrix), classIndex(cls), static_cast<std::uint8_t>(rows - 1),
                static_cast<std::uint8_t>(cols - 1), numberByte(first)};
    }
    static Bytes logical(std::size_t rows, std::size_t cols, std::uint8_t bits) {
        return {kind(fuzz::ValueKind::Logical), static_cast<std::uint8_t>(rows - 1),
                static_cast<std::uint8_t>(cols - 1), bits};
    }
    static Bytes text(const std::string& value) {
        return {kind(fuzz::ValueKind::Text), indexIn(fuzz::kTexts, value, "text")};
    }
    // The decoder adds 2 to the row byte, so 3 rows are written as 1, and just 2 or 3 rows can be
    // expressed.
    static Bytes charRows(std::size_t rows, std::size_t cols) {
        return {kind(fuzz::ValueKind::CharRows), static_cast<std::uint8_t>(rows - 2), static_cast<std::uint8_t>(cols)};
    }
    static Bytes cell(std::size_t rows, std::size_t cols, const std::vector<Bytes>& elements) {
        Bytes bytes{kind(fuzz::ValueKind::Cell), static_cast<std::uint8_t>(rows), static_cast<std::uint8_t>(cols)};
        // Elements not given are written as absent, since the decoder reads one value for every
        // element. Leaving them out would make it take the bytes of the next step for cell
        // contents.
        for (std::size_t i = 0; i < std::min<std::size_t>(rows * cols, 4); ++i) {
            append(bytes, i < elements.size() ? elements[i] : absent());
        }
        return bytes;
    }
    static Bytes fields(const std::vector<std::pair<std::string, Bytes>>& named) {
        // The count is followed by a name and a value for each field. The decoder accepts up to
        // four fields, so a seed must not list more.
        Bytes bytes{kind(fuzz::ValueKind::Struct), static_cast<std::uint8_t>(named.size())};
        for (const auto& [name, value] : named) {
            bytes.push_back(indexIn(fuzz::kFieldNames, name, "field name"));
            append(bytes, value);
        }
        return bytes;
    }
    // A 1-by-2 struct array: each field with its value in elements 1 and 2.
    static Bytes structArray(const std::vector<std::tuple<std::string, Bytes, Bytes>>& named) {
        // The 0 picks the first entry of decodeStruct's size table in decodeValue, the 1-by-2
        // array. Both elements are described, so each field needs two values, even if one of them
        // is absent.
        Bytes bytes{kind(fuzz::ValueKind::StructArray), 0, static_cast<std::uint8_t>(named.size())};
        for (const auto& [name, first, second] : named) {
            bytes.push_back(indexIn(fuzz::kFieldNames, name, "field name"));
            append(bytes, first);
            append(bytes, second);
        }
        return bytes;
    }

    // ---- steps ----
    using Shape = CallShape;
    // Payload bytes are written even for a call with a single input, because callStep reads them
    // whatever the shape. A seed with noPayload therefore still carries one absent value.
    SeedWriter& call(const std::string& command, const Bytes& payload = absent(), Shape shape = Shape()) {
        put(fuzz::Op::Call);
        bytes_.push_back(indexIn(fuzz::kCommands, command, "command"));
        putShape(shape);
        append(bytes_, payload);
        return *this;
    }
    SeedWriter& oddCall(const std::string& name, const Bytes& payload = absent(), Shape shape = Shape()) {
        put(fuzz::Op::Call);
        bytes_.push_back(
            static_cast<std::uint8_t>(fuzz::kCommands.size() + indexIn(fuzz::kOddCommandNames, name, "odd name")));
        putShape(shape);
        append(bytes_, payload);
        return *this;
    }
    // Writes the highest selector, the one that callStep decodes as a value in place of a name.
    // The command's value comes before the payload, in the order in which they are read.
    SeedWriter& valueCall(const Bytes& commandValue, const Bytes& payload = absent()) {
        put(fuzz::Op::Call);
        bytes_.push_back(static_cast<std::uint8_t>(fuzz::commandChoices() - 1));
        putShape(Shape());
        append(bytes_, commandValue);
        append(bytes_, payload);
        return *this;
    }
    // The third value goes last because callStep reads it after the payload, and does so just for
    // a shape with three inputs.
    SeedWriter& threeInputs(const std::string& command, const Bytes& payload, const Bytes& third) {
        call(command, payload, Shape{3, 1, 0});
        append(bytes_, third);
        return *this;
    }
    // Function and kind are looked up by name, while the status and the row of kFaultTexts are
    // written as given. The bytes follow the order of setFaultStep: function, kind, status, text.
    SeedWriter& fault(const std::string& function, vxsim::FaultKind faultKind, unsigned status = 0,
                      std::size_t text = 1) {
        static const std::vector<std::string> functions = vxsim::sdkFunctionNames();
        put(fuzz::Op::SetFault);
        bytes_.push_back(indexIn(functions, function, "SDK function"));
        bytes_.push_back(indexIn(fuzz::kFaultKinds, faultKind, "fault kind"));
        bytes_.push_back(static_cast<std::uint8_t>(status));
        bytes_.push_back(static_cast<std::uint8_t>(text));
        return *this;
    }
    SeedWriter& clearFaults() { return put(fuzz::Op::ClearFaults); }
    SeedWriter& property(const std::string& name, const vxsim::Value& value) {
        put(fuzz::Op::SetProperty);
        for (std::size_t i = 0; i < fuzz::kProperties.size(); ++i) {
            // Name and value must both match a row, and comparing variants compares their types as
            // well: a double 1.0 does not match a whole number 1. A seed can thus use only
            // settings that the fuzzer itself can reach.
            if (name == fuzz::kProperties[i].name && value == fuzz::kProperties[i].value) {
                bytes_.push_back(static_cast<std::uint8_t>(i));
                return *this;
            }
        }
        missing("property row", name);
    }
    struct PushedChannel {
        std::uint8_t type;
        bool null = false;
    };
    SeedWriter& push(std::uint64_t channels, std::uint64_t samples, const std::vector<PushedChannel>& described,
                     fuzz::Fill fill = fuzz::Fill::Counting) {
        put(fuzz::Op::PushChunk);
        bytes_.push_back(indexIn(
            std::vector<std::uint64_t>(std::begin(fuzz::kPushChannelCounts), std::end(fuzz::kPushChannelCounts)),
            channels, "channel count"));
        bytes_.push_back(
            indexIn(std::vector<std::uint64_t>(std::begin(fuzz::kPushSampleCounts), std::end(fuzz::kPushSampleCounts)),
                    samples, "sample count"));
        for (std::size_t c = 0; c < std::min<std::uint64_t>(channels, fuzz::kDescribedPushChannels); ++c) {
            // The last description is repeated when there are more channels than descriptions, so
            // a single entry can describe them all. At least one is required unless the channel
            // count is 0; with an empty list, at() throws.
            const PushedChannel& channel = described.at(std::min(c, described.size() - 1));
            bytes_.push_back(
                indexIn(std::vector<std::uint8_t>(std::begin(fuzz::kPushTypeCodes), std::end(fuzz::kPushTypeCodes)),
                        channel.type, "type code"));
            bytes_.push_back(channel.null ? fuzz::kNullChannel : 0);
        }
        bytes_.push_back(static_cast<std::uint8_t>(fill));
        bytes_.push_back(7);  // scramble seed
        return *this;
    }
    SeedWriter& drop() { return put(fuzz::Op::DropConnection); }
    SeedWriter& read(double timeout = 0, std::size_t drain = 0) {
        put(fuzz::Op::ReadChunk);
        bytes_.push_back(indexIn(std::vector<double>(std::begin(fuzz::kReadTimeouts), std::end(fuzz::kReadTimeouts)),
                                 timeout, "read timeout"));
        bytes_.push_back(static_cast<std::uint8_t>(drain));
        return *this;
    }
    SeedWriter& pause(std::size_t ms) {
        put(fuzz::Op::Pause);
        bytes_.push_back(static_cast<std::uint8_t>(ms));
        return *this;
    }
    SeedWriter& exitHook() { return put(fuzz::Op::ExitHook); }
    SeedWriter& connectTo(const std::string& device) {
        put(fuzz::Op::ConnectTo);
        bytes_.push_back(indexIn(fuzz::kTexts, device, "device text"));
        return *this;
    }

    const Bytes& bytes() const { return bytes_; }

private:
    static std::uint8_t kind(fuzz::ValueKind which) { return static_cast<std::uint8_t>(which); }
    static std::uint8_t classIndex(ClassId cls) { return indexIn(fuzz::kClasses, cls, "class"); }
    // The table is searched first, by rules stricter than equality: NaN differs from itself and
    // needs isnan, and -0.0 equals 0.0 and needs the sign bit. Without them, a seed could not ask
    // for NaN, or would get the wrong zero.
    static std::uint8_t numberByte(double value) {
        for (std::size_t i = 0; i < fuzz::kNumbers.size(); ++i) {
            const double entry = fuzz::kNumbers[i];
            if ((std::isnan(entry) && std::isnan(value)) ||
                (entry == value && std::signbit(entry) == std::signbit(value))) {
                return static_cast<std::uint8_t>(i);
            }
        }
        // Whole numbers outside the table use the bytes above it. With a table of N entries, 34 is
        // written as N + 34, which numberFromByte turns back into 34, and the largest such number
        // is 255 - N.
        if (value >= 0 && value < 256.0 - static_cast<double>(fuzz::kNumbers.size()) && value == std::floor(value)) {
            return static_cast<std::uint8_t>(fuzz::kNumbers.size() + static_cast<std::size_t>(value));
        }
        missing("number", std::to_string(value));
    }
    // Lets seeds name table entries, so that reordering or extending a table does not change what
    // they mean. The result is a single byte, so the tables must stay below 257 entries. A value
    // that is no text is reported without its value.
    template <typename T>
    static std::uint8_t indexIn(const std::vector<T>& table, const T& value, const char* what) {
        const auto found = std::find(table.begin(), table.end(), value);
        if (found == table.end()) {
            if constexpr (std::is_same_v<T, std::string>) {
                missing(what, value);
            } else {
                missing(what, "");
            }
        }
        return static_cast<std::uint8_t>(found - table.begin());
    }
    // Ends the process, as a seed that cannot be encoded is a mistake in the corpus and not a
    // finding. Since it does not return, the lookups need no value for the failure case.
    [[noreturn]] static void missing(const char* what, const std::string& value) {
        std::fprintf(stderr, "seed corpus: no %s %s in the input tables\n", what, value.c_str());
        std::exit(2);
    }
    static void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
    SeedWriter& put(fuzz::Op which) {
        bytes_.push_back(static_cast<std::uint8_t>(which));
        return *this;
    }
    // The counterpart of the shape byte read in callStep. Both counts must be values found in
    // their tables, and the conversion row must be below 8 to fit its three bits.
    void putShape(const Shape& shape) {
        const auto inputs = static_cast<std::uint8_t>(
            std::find(std::begin(fuzz::kInputCounts), std::end(fuzz::kInputCounts), shape.inputs) -
            std::begin(fuzz::kInputCounts));
        const auto outputs = static_cast<std::uint8_t>(
            std::find(std::begin(fuzz::kOutputCounts), std::end(fuzz::kOutputCounts), shape.outputs) -
            std::begin(fuzz::kOutputCounts));
        bytes_.push_back(static_cast<std::uint8_t>(inputs | (outputs << 2) | (shape.conversionFailure << 4)));
    }
    Bytes bytes_;
};

using Seed = std::pair<const char*, SeedWriter>;

std::vector<Seed> seedCorpus() {
    using S = SeedWriter;
    using K = vxsim::FaultKind;
    const S::Shape noPayload{1, 1, 0};
    std::vector<Seed> seeds;
    const auto add = [&seeds](const char* name, SeedWriter seed) { seeds.emplace_back(name, std::move(seed)); };
    // Most seeds need a device first, because without one the gateway refuses the command before
    // reaching the part that the seed is meant to exercise.
    const auto connected = [](const std::string& device = "TERN-3F1A") {
        SeedWriter seed;
        seed.connectTo(device);
        return seed;
    };

    add("status_alone", S().call("status", S::absent(), noPayload));
    add("ping_ignores_payload", S().call("ping", S::fields({{"rate_hz", S::number(5)}})));
    add("init_then_status", S().call("init").call("status"));
    add("close_first", S().call("close").call("close", S::absent(), {1, 0, 0}));
    add("scan_with_and_without_core", S().call("scan").call("init").call("scan"));
    add("connect_queries_disconnect",
        connected().call("is_connected").call("is_streaming").call("disconnect").call("disconnect"));
    // The address is given in small letters, so this seed also covers a lookup by address that
    // ignores case.
    add("device_records_by_mac", S().connectTo("c4:7d:2e:13:91:e4")
                                     .call("get_device_info")
                                     .call("get_device_features")
                                     .call("get_battery_info"));
    add("channel_settings",
        connected()
            .call("set_channel_enabled", S::fields({{"channel_id", S::number(1)}, {"enabled", S::logical(1, 1, 1)}}))
            .call("set_channel_gain", S::fields({{"channel_id", S::number(2)}, {"gain_mode", S::number(12)}}))
            .call("set_channel_bias", S::fields({{"channel_id", S::number(0)}, {"polarity", S::number(3)}}))
            .call("set_channel_bias", S::fields({{"channel_id", S::number(65535)}, {"polarity", S::logical(1, 1, 0)}}))
            .call("load_config"));
    add("stream_at_16k", connected("LYX-91E4")
                             .call("set_sample_rate", S::fields({{"rate_hz", S::number(16000)}}))
                             .call("start_stream", S::fields({{"max_buffer_chunks", S::number(4)}}))
                             .pause(3)
                             .read(3)
                             .read(0, 1)
                             .call("set_sample_rate", S::fields({{"rate_hz", S::number(250)}}))
                             .call("stop_stream")
                             .read());
    // The two pushed chunks differ in channel count, 3 and then 2, so they cannot be joined into
    // one matrix. Reading with different drain values shows how the gateway keeps them apart.
    add("pushed_chunks_change_channels",
        connected()
            .call("start_stream")
            .push(3, 25, {{VX_CHANNEL_FLOAT32}, {VX_CHANNEL_UINT8}, {VX_CHANNEL_UINT64}})
            .push(2, 5, {{VX_CHANNEL_FLOAT64}})
            .read(0, 0)
            .read(0, 1)
            .read(1, 4)
            .call("stop_stream"));
    add("annotations", connected()
                           .call("annotate", S::fields({{"message", S::text("eyes closed")}}))
                           .call("annotate", S::fields({{"message", S::text("%s%d%n%%")}}))
                           .call("get_annotations")
                           .call("clear_annotations")
                           .call("get_annotations"));
    // The property is set ahead of the connect, so the device is calibrating from the start when
    // the annotation is tried.
    add("annotate_while_calibrating", S().property("calibrating", 1.0)
                                          .connectTo("KITE-52C7")
                                          .call("annotate", S::fields({{"message", S::text("eyes closed")}})));
    add("wrong_argument_counts", S().call("status", S::absent(), {0, 1, 0})
                                     .threeInputs("status", S::absent(), S::absent())
                                     .call("status", S::absent(), {1, 2, 0})
                                     .call("status", S::absent(), {3, 2, 0}));
    add("command_not_text", S().valueCall(S::number(5)).valueCall(S::cell(1, 1, {S::text("eyes closed")})));
    {
        SeedWriter odd;
        for (const std::string& name : fuzz::kOddCommandNames) {
            odd.oddCall(name);
        }
        add("odd_command_names", odd);
    }
    add("payload_not_struct", S().call("status", S::cell(1, 1, {}))
                                  .call("init", S::number(3))
                                  .call("status", S::text("eyes closed"))
                                  .call("ping", S::logical(1, 1, 1)));
    {
        SeedWriter empties = connected();
        for (const ClassId cls : fuzz::kClasses) {
            empties.call("set_sample_rate", S::empty(cls, static_cast<std::size_t>(cls) % 4));
        }
        empties.call("set_sample_rate", S::fields({{"rate_hz", S::empty(ClassId::Double)}}));
        add("empty_payloads_of_every_class", empties);
    }
    {
        SeedWriter classes = connected();
        for (const ClassId cls : fuzz::kClasses) {
            classes.call("set_sample_rate", S::fields({{"rate_hz", S::number(500, cls)}}));
        }
        add("rate_of_every_class", classes);
    }
    {
        // Chosen to upset a conversion from double to an unsigned channel number: values that are
        // not finite, a negative zero, the smallest positive number, a fraction, a negative
        // number, and 65536, one more than 16 bits can hold.
        SeedWriter edges = connected();
        const double numbers[] = {std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  2.7,
                                  -1.0,
                                  65536.0,
                                  34.0};
        for (const double value : numbers) {
            edges.call("set_channel_gain", S::fields({{"channel_id", S::number(value)}, {"gain_mode", S::number(2)}}));
        }
        add("channel_number_edges", edges);
    }
    {
        SeedWriter bounds = connected();
        for (const double value : {3e9, 1e12, -1.0, 0.9, 1.9, 1e300}) {
            bounds.call("start_stream", S::fields({{"max_buffer_chunks", S::number(value)}}));
        }
        bounds.call("start_stream", S::fields({{"max_buffer_chunks", S::logical(1, 1, 1)}}));
        bounds.call("start_stream", S::fields({{"max_buffer_chunks", S::matrix(ClassId::Int32, 1, 2, 4.0)}}));
        add("buffer_bound_edges", bounds);
    }
    add("struct_array_payload",
        S().call("connect", S::structArray({{"device_name", S::text("TERN-3F1A"), S::text("NOPE-0000")}})));
    add("nested_values",
        connected()
            .call("annotate", S::fields({{"message", S::cell(1, 2, {S::text("eyes closed"), S::number(1)})}}))
            .call("connect", S::fields({{"device_name", S::fields({{"device_name", S::text("TERN-3F1A")}})}}))
            .call("connect", S::fields({{"device_name", S::cell(2, 2, {S::cell(1, 1, {S::absent()})})}})));
    // The lengths are given explicitly for the texts with a NUL, as a string built from the bare
    // literal would end at it: "a\0b" would become just "a". The text must equal an entry of
    // kTexts in full.
    add("long_and_nul_texts", connected()
                                  .call("annotate", S::fields({{"message", S::text(std::string(70000, 'a'))}}))
                                  .call("annotate", S::fields({{"message", S::text(std::string("a\0b", 3))}}))
                                  .call("annotate", S::fields({{"message", S::text(std::string("\0lead", 5))}}))
                                  .call("get_annotations"));
    add("char_rows", S().call("connect", S::fields({{"device_name", S::charRows(2, 3)}}))
                         .valueCall(S::charRows(3, 2))
                         .connectTo("TERN-3F1A")
                         .call("annotate", S::fields({{"message", S::charRows(2, 3)}})));
    add("core_faults", S().fault("vx_core_init", K::Status, 4)
                           .call("init")
                           .call("scan")
                           .fault("vx_core_init", K::Status, 7)
                           .call("init")
                           .fault("vx_core_get_version", K::Null)
                           .call("init")
                           .fault("vx_core_scan", K::ThrowStd, 0, 2)
                           .call("scan")
                           .fault("vx_core_scan", K::ThrowOther)
                           .call("scan")
                           .clearFaults()
                           .fault("vx_core_get_config", K::Status, 200)
                           .call("init"));
    // With status 2 the connect is run just if the named device is in range; slowPathAhead would
    // skip an unknown name. Arming the same function again replaces its fault, so no clearing is
    // needed between the attempts.
    add("connect_statuses", S().fault("vx_eeg_manager_connect", K::Status, 1)
                                .connectTo("TERN-3F1A")
                                .fault("vx_eeg_manager_connect", K::Status, 2)
                                .connectTo("TERN-3F1A")
                                .call("start_stream")
                                .fault("vx_eeg_manager_connect", K::ThrowOther)
                                .connectTo("TERN-3F1A"));
    add("manager_new_null", S().fault("vx_eeg_manager_new", K::Null).connectTo("TERN-3F1A").call("disconnect"));
    add("device_info_null", connected()
                                .fault("vx_eeg_manager_get_device_info", K::Null)
                                .call("get_device_info")
                                .call("set_sample_rate", S::fields({{"rate_hz", S::number(500)}}))
                                .clearFaults()
                                .fault("vx_core_device_features_get", K::Null)
                                .call("get_device_features")
                                .connectTo("ROOK-08D3"));
    // A throwing query is read as false, so here the gateway holds a manager whose device seems
    // gone. The seed then checks that disconnect still works from that state.
    add("queries_throw", connected()
                             .fault("vx_eeg_manager_is_connected", K::ThrowOther)
                             .call("is_connected")
                             .call("get_battery_info")
                             .fault("vx_eeg_manager_is_streaming", K::ThrowStd)
                             .call("is_streaming")
                             .call("disconnect"));
    // After the failed free the SDK keeps a manager that the gateway has let go. The connect that
    // follows makes the two counts differ, which checkState accepts because of
    // managerFreeMayHaveFailed.
    add("free_throws", connected().fault("vx_eeg_manager_free", K::ThrowStd).call("disconnect").connectTo("KITE-52C7"));
    add("close_throws", S().call("init").fault("vx_core_close", K::ThrowOther).call("close").call("scan").call("init"));
    add("link_lost_while_streaming", connected()
                                         .call("start_stream")
                                         .pause(2)
                                         .drop()
                                         .read(3)
                                         .call("is_connected")
                                         .call("stop_stream")
                                         .call("start_stream"));
    add("broken_removal_promise", connected()
                                      .property("chunk_removal_waits", 0.0)
                                      .property("chunk_delivery_delay_ms", 2.0)
                                      .call("start_stream")
                                      .pause(4)
                                      .call("stop_stream")
                                      .call("start_stream")
                                      .call("disconnect"));
    // The second list has 40 channels, each of type 3; with braces instead of parentheses it would
    // be a list of the two numbers 40 and 3. It is set while the stream runs, so the channel
    // layout changes between chunks.
    add("odd_channel_types", S().property("channel_types", std::vector<double>{4, 7, 255})
                                 .property("samples_per_packet", 1.0)
                                 .connectTo("TERN-3F1A")
                                 .call("start_stream")
                                 .pause(2)
                                 .read(1)
                                 .property("channel_types", std::vector<double>(40, 3))
                                 .pause(2)
                                 .read(1)
                                 .call("close"));
    add("odd_pushes", connected()
                          .call("start_stream")
                          .push(0, 25, {})
                          .push(2, 0, {{VX_CHANNEL_FLOAT32}})
                          .push(3, 5, {{VX_CHANNEL_FLOAT64, true}, {VX_CHANNEL_UINT8}, {200}}, fuzz::Fill::AllOnes)
                          .push(39, 2, {{VX_CHANNEL_FLOAT32}}, fuzz::Fill::Scrambled)
                          .push(4, 256, {{255}, {7}, {4}, {VX_CHANNEL_UINT64}}, fuzz::Fill::Scrambled)
                          .read()
                          .read()
                          .read()
                          .call("stop_stream"));
    // The fault is armed after the stream has started, so start_stream itself succeeds and the
    // type query fails later, while a pushed chunk is being taken in. An exception at that point
    // must not leave the callback.
    add("type_query_fails_during_push", connected()
                                            .call("start_stream")
                                            .fault("vx_eeg_manager_get_stream_channel_data_types", K::Status, 3)
                                            .push(2, 5, {{VX_CHANNEL_FLOAT32}})
                                            .fault("vx_eeg_manager_get_stream_channel_data_types", K::ThrowStd)
                                            .push(2, 5, {{VX_CHANNEL_FLOAT32}})
                                            .read()
                                            .call("stop_stream")
                                            .read());
    add("text_conversion_failures",
        connected()
            .call("status", S::absent(), {1, 1, 4})
            .call("annotate", S::fields({{"message", S::text("eyes closed")}}), {2, 1, 5})
            .call("connect", S::fields({{"device_name", S::text("TERN-3F1A")}}), {2, 1, 5}));
    add("rates_and_models",
        S().connectTo("KITE-52C7")
            .call("set_sample_rate", S::fields({{"rate_hz", S::number(500)}}))
            .connectTo("TERN-3F1A")
            .call("set_sample_rate", S::fields({{"rate_hz", S::number(1000)}}))
            .call("set_sample_rate", S::fields({{"rate_hz", S::number(123)}}))
            .call("start_stream")
            .call("set_sample_rate", S::fields({{"rate_hz", S::number(250)}}))
            .call("set_channel_enabled", S::fields({{"channel_id", S::number(1)}, {"enabled", S::number(0)}})));
    // With connect_result 0 the failure reaches the gateway through its callback. slowPathAhead
    // lets this connect run as long as connect_callback is on, because the report ends the wait
    // early.
    add("connect_fails_in_callback",
        S().property("connect_result", 0.0).connectTo("TERN-3F1A").call("status").property("connect_result", 1.0));
    add("no_manager", S().call("stop_stream")
                          .call("start_stream")
                          .call("get_device_info")
                          .call("annotate", S::fields({{"message", S::text("")}}))
                          .call("clear_annotations")
                          .read(3));
    add("frequency_code_outside_table",
        S().property("frequency_code", 200.0).connectTo("TERN-3F1A").call("start_stream").read(1).call("stop_stream"));
    add("logical_matrices",
        connected()
            .call("set_channel_bias", S::fields({{"channel_id", S::number(3)}, {"polarity", S::logical(1, 2, 3)}}))
            .call("set_channel_enabled",
                  S::fields({{"channel_id", S::logical(1, 1, 1)}, {"enabled", S::logical(1, 1, 1)}}))
            .call("read_chunk", S::fields({{"drain", S::logical(1, 1, 0)}})));
    // Tries both sides of clampWait: 3e9 and the UInt64 1e12 lie above 2^31 and pass unchanged,
    // 0.4 is below the limit and passes too, and 2147483647 as Int32 is just inside the range and
    // is cut to kMaxReadWaitMs.
    add("read_waits_cut_short",
        S().call("read_chunk", S::fields({{"timeout_ms", S::number(3e9)}}))
            .call("read_chunk", S::fields({{"timeout_ms", S::number(0.4)}}))
            .connectTo("TERN-3F1A")
            .call("start_stream")
            .call("read_chunk", S::fields({{"timeout_ms", S::number(2147483647.0, ClassId::Int32)},
                                           {"drain", S::matrix(ClassId::Double, 1, 2, 1.0)}}))
            .call("read_chunk", S::fields({{"timeout_ms", S::number(1e12, ClassId::UInt64)}})));
    // With stream_starts at 0 the first start is skipped and the second, after the change, runs.
    // With stream_stops at 0 the stop of the running stream is skipped as well, so it is
    // disconnect that has to end the stream.
    add("stream_that_never_starts_is_skipped", connected()
                                                   .property("stream_starts", 0.0)
                                                   .call("start_stream")
                                                   .property("stream_starts", 1.0)
                                                   .call("start_stream")
                                                   .property("stream_stops", 0.0)
                                                   .call("stop_stream")
                                                   .call("disconnect"));
    add("reconnect_while_streaming", connected()
                                         .call("start_stream")
                                         .pause(2)
                                         .connectTo("WREN-C40E")
                                         .call("is_streaming")
                                         .call("start_stream")
                                         .call("close"));
    // Every release on the way out throws: stopping the stream, freeing the manager and closing
    // the core. The hook must still clear the gateway's side, and the connect afterwards shows
    // that the gateway can start again from there.
    add("exit_hook_with_faults", connected()
                                     .call("start_stream")
                                     .fault("vx_eeg_manager_stop_stream", K::ThrowOther)
                                     .fault("vx_eeg_manager_free", K::ThrowStd)
                                     .fault("vx_core_close", K::ThrowStd)
                                     .exitHook()
                                     .call("status")
                                     .clearFaults()
                                     .connectTo("TERN-3F1A")
                                     .exitHook()
                                     .call("init"));
    return seeds;
}

// Each seed becomes a file named after it, replacing one of the same name, so seed names must be
// unique and valid as file names. The folder must exist already, since opening a file does not
// create it. The return value serves as the exit status of the process.
int writeSeeds(const std::string& folder) {
    int written = 0;
    for (const auto& [name, seed] : seedCorpus()) {
        const std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes().data()),
                  static_cast<std::streamsize>(seed.bytes().size()));
        // One test after the write covers a failed open as well, because the stream keeps its
        // error state and the write then does nothing.
        if (!out) {
            std::fprintf(stderr, "seed corpus: cannot write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("wrote %d seeds into %s\n", written, folder.c_str());
    return 0;
}

}  // namespace

// libFuzzer calls this once before the first input. With --write-seeds the process ends here and
// no fuzzing takes place, so the flag works as a separate mode of the same program.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string flag = "--write-seeds=";
    for (int i = 1; i < *argc; ++i) {
        const std::string argument = (*argv)[i];
        if (argument.rfind(flag, 0) == 0) {
            std::exit(writeSeeds(argument.substr(flag.size())));
        }
    }
    // Puts simulator, host and gateway into the state that leaveInput restores after each input,
    // and in the same order, so the first input starts from the same world as all later ones.
    vxsim::reset();
    standin::resetHost();
    resetGatewayState();
    return 0;
}

// Broken invariants end the process in violated, so getting back here means that the input passed.
// Returning 0 lets libFuzzer keep the input in its corpus if it reached new code.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    runInput(data, size);
    return 0;
}
