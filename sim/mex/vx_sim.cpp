// vx_sim: the simulated SDK's control interface for MATLAB and Octave. It runs
// in the same process as vx_core_mex and reaches the same simulated SDK
// (libvxcore) through the vxsim:: functions. Every command and property is
// listed in sim/README.md.
//
// Commands throw UsageError; mexFunction reports it with mexErrMsgIdAndTxt
// once every C++ object of the call is gone.
#include <mex.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "vxsim/control.h"

namespace {

// Not derived from std::exception, so mexFunction catches it in a handler of its own and keeps the
// identifier given here.
struct UsageError {
    std::string identifier;
    std::string message;
};

// The mnemonic becomes the second half of the MATLAB identifier, so "readOnly" gives
// "vx_sim:readOnly". Because it never returns, callers may end a branch on it without producing a
// value, as elementAsDouble does in its default case.
[[noreturn]] void fail(const char* mnemonic, std::string message) {
    throw UsageError{std::string("vx_sim:") + mnemonic, std::move(message)};
}

// ---- reading arguments ----

std::string textOf(const mxArray* array, const char* what) {
    if (array == nullptr || !mxIsChar(array)) {
        fail("invalidArgument", std::string(what) + " must be a character vector.");
    }
    char* text = mxArrayToString(array);
    if (text == nullptr) {
        fail("invalidArgument", std::string("Could not decode ") + what + ".");
    }
    // The text is copied first because mxFree releases the buffer that mxArrayToString allocated.
    std::string copy(text);
    mxFree(text);
    return copy;
}

// Null gives false, and so do text, cells and structs. Nothing is said about the number of
// elements, so callers check that themselves.
bool isPlainNumeric(const mxArray* array) {
    return array != nullptr && (mxIsNumeric(array) || mxIsLogical(array)) && !mxIsComplex(array);
}

// Element i of a real numeric or logical array, as a double.
double elementAsDouble(const mxArray* array, std::size_t i) {
    // The index is zero-based, runs down the columns first, and is not checked against the element
    // count.
    const void* data = mxGetData(array);
    switch (mxGetClassID(array)) {
        case mxDOUBLE_CLASS:
            return static_cast<const double*>(data)[i];
        case mxSINGLE_CLASS:
            return static_cast<const float*>(data)[i];
        case mxLOGICAL_CLASS:
            return static_cast<const mxLogical*>(data)[i] ? 1.0 : 0.0;
        case mxINT8_CLASS:
            return static_cast<const std::int8_t*>(data)[i];
        case mxUINT8_CLASS:
            return static_cast<const std::uint8_t*>(data)[i];
        case mxINT16_CLASS:
            return static_cast<const std::int16_t*>(data)[i];
        case mxUINT16_CLASS:
            return static_cast<const std::uint16_t*>(data)[i];
        case mxINT32_CLASS:
            return static_cast<const std::int32_t*>(data)[i];
        case mxUINT32_CLASS:
            return static_cast<const std::uint32_t*>(data)[i];
        case mxINT64_CLASS:
            // 64-bit integers above 2^53 can lose their low bits here. Callers that need all the
            // bits of a uint64, such as valueOf and cmdPush, read the data directly instead.
            return static_cast<double>(static_cast<const std::int64_t*>(data)[i]);
        case mxUINT64_CLASS:
            return static_cast<double>(static_cast<const std::uint64_t*>(data)[i]);
        default:
            fail("invalidArgument", "Expected a real numeric or logical value.");
    }
}

// Refuses [] and anything with more than one element; a logical true becomes 1. NaN and infinity
// pass, so callers that need a whole number or a range test for it afterwards.
double scalarOf(const mxArray* array, const char* what) {
    if (!isPlainNumeric(array) || mxGetNumberOfElements(array) != 1) {
        fail("invalidArgument", std::string(what) + " must be a real numeric or logical scalar.");
    }
    return elementAsDouble(array, 0);
}

// MATLAB values as property values: text, a uint64 scalar (all 64 bits kept),
// another scalar as a double, anything else numeric as a list ([] included).
vxsim::Value valueOf(const mxArray* array) {
    // Text has to be taken first, because a char array is not numeric and would be refused by the
    // next check.
    if (array != nullptr && mxIsChar(array)) {
        return textOf(array, "The value");
    }
    if (!isPlainNumeric(array)) {
        fail("invalidArgument", "The value must be text or a real numeric or logical array.");
    }
    const std::size_t count = mxGetNumberOfElements(array);
    // Must come before the general scalar case, which would turn 2^53 + 1 into 2^53. Only a single
    // uint64 is kept whole; a longer uint64 array becomes a list of doubles.
    if (count == 1 && mxGetClassID(array) == mxUINT64_CLASS) {
        return static_cast<const std::uint64_t*>(mxGetData(array))[0];
    }
    if (count == 1) {
        return elementAsDouble(array, 0);
    }
    // An empty array arrives here with count 0 and gives an empty list, not an error.
    std::vector<double> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(elementAsDouble(array, i));
    }
    return list;
}

// ---- building results ----

mxArray* cellRowOf(const std::vector<std::string>& texts) {
    // An empty list gives a 1-by-0 cell. Each string belongs to the cell once it is set, so only
    // the cell has to be passed on.
    mxArray* cells = mxCreateCellMatrix(1, texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        mxSetCell(cells, i, mxCreateString(texts[i].c_str()));
    }
    return cells;
}

// Used where a double scalar could not hold every bit, as with serial numbers.
mxArray* uint64Scalar(std::uint64_t value) {
    mxArray* array = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
    static_cast<std::uint64_t*>(mxGetData(array))[0] = value;
    return array;
}

// An empty list becomes 0-by-0, and the copy is then skipped because data() of an empty vector may
// be null, which memcpy must not be given.
mxArray* rowOf(const std::vector<double>& values) {
    mxArray* row = mxCreateDoubleMatrix(values.empty() ? 0 : 1, values.size(), mxREAL);
    if (!values.empty()) {
        std::memcpy(mxGetDoubles(row), values.data(), values.size() * sizeof(double));
    }
    return row;
}

// The way back from valueOf, with one branch for each alternative of the variant. A list of one
// number comes out 1-by-1, so passing it in again through valueOf gives a plain double and not a
// list.
mxArray* arrayOf(const vxsim::Value& value) {
    if (const auto* number = std::get_if<double>(&value)) {
        return mxCreateDoubleScalar(*number);
    }
    if (const auto* whole = std::get_if<std::uint64_t>(&value)) {
        return uint64Scalar(*whole);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return mxCreateString(text->c_str());
    }
    return rowOf(std::get<std::vector<double>>(value));
}

// ---- the commands ----

struct Call {
    int nlhs;
    mxArray** plhs;
    int nrhs;  // arguments after the command name
    // Starts after the command name, so args[0] is the command's first own argument and only nrhs
    // entries may be read.
    const mxArray** args;
};

// Hands the array over to MATLAB. Commands that do not call this, such as reset and set, leave the
// output slot untouched.
void answer(Call& call, mxArray* result) {
    call.plhs[0] = result;  // MATLAB always offers one output slot
}

// Turns a null manager into the noManager error, for commands that make no sense without one.
VxEegManager* requireManager() {
    VxEegManager* manager = vxsim::latestManager();
    if (manager == nullptr) {
        fail("noManager", "No live EEG manager in the simulated SDK.");
    }
    return manager;
}

void cmdReset(Call&) { vxsim::reset(); }

// Taking the log empties it, so each use shows only the calls made since the one before;
// peek_calls leaves the log as it is.
void cmdCalls(Call& call) { answer(call, cellRowOf(vxsim::takeCalls())); }

void cmdPeekCalls(Call& call) { answer(call, cellRowOf(vxsim::peekCalls())); }

// Reads the function name, the kind and, for 'status' and 'throw', a detail argument. The kind is
// decoded before the function name is looked up, so if both are wrong the kind is reported. A
// third argument given with one of the other kinds is ignored.
void cmdFault(Call& call) {
    const std::string function = textOf(call.args[0], "The function name");
    const std::string kind = textOf(call.args[1], "The fault kind");
    vxsim::Fault fault;
    if (kind == "status") {
        // The command table lets two arguments through, so the third must be tested for before it
        // is read.
        if (call.nrhs < 3) {
            fail("invalidArgument", "A 'status' fault needs the status number.");
        }
        const double status = scalarOf(call.args[2], "The status");
        // NaN fails the first test because it is unequal to itself, and infinity fails the range
        // test. Only then is the cast to unsigned well defined.
        if (std::trunc(status) != status || status < 0 || status > 255) {
            fail("invalidArgument", "The status must be a whole number from 0 to 255.");
        }
        fault.kind = vxsim::FaultKind::Status;
        fault.status = static_cast<unsigned>(status);
    } else if (kind == "null") {
        fault.kind = vxsim::FaultKind::Null;
    } else if (kind == "throw") {
        if (call.nrhs < 3) {
            fail("invalidArgument", "A 'throw' fault needs the exception's text.");
        }
        fault.kind = vxsim::FaultKind::ThrowStd;
        fault.text = textOf(call.args[2], "The exception's text");
    } else if (kind == "throw_other") {
        fault.kind = vxsim::FaultKind::ThrowOther;
    } else if (kind == "none") {
        // Goes through setFault like the other kinds, which puts the function back to normal
        // behaviour without touching faults set on others.
        fault.kind = vxsim::FaultKind::None;
    } else {
        fail("unknownFaultKind", "Unknown fault kind \"" + kind + "\" (status, null, throw, throw_other, none).");
    }
    // setFault returns false both for an unknown name and for a kind the function cannot show.
    // Looking the name up first lets the two cases have different errors.
    bool known = false;
    for (const std::string& name : vxsim::sdkFunctionNames()) {
        known = known || name == function;
    }
    if (!known) {
        fail("unknownFunction", "\"" + function + "\" is not a function of the SDK.");
    }
    if (!vxsim::setFault(function, fault)) {
        fail("faultNotApplicable", "\"" + function + "\" cannot show a '" + kind + "' fault.");
    }
}

void cmdClearFaults(Call&) { vxsim::clearFaults(); }

// Checked ahead of set and get, whose plain false would not let a misspelt name be told from an
// unsuitable value.
void requireProperty(const std::string& name) {
    for (const std::string& known : vxsim::propertyNames()) {
        if (known == name) {
            return;
        }
    }
    fail("unknownProperty", "Unknown property \"" + name + "\".");
}

void cmdSet(Call& call) {
    const std::string name = textOf(call.args[0], "The property name");
    requireProperty(name);
    // The order decides which error is seen: unknown name, then read-only, then the value, which
    // is not even decoded for a read-only property.
    if (!vxsim::propertyWritable(name)) {
        fail("readOnly", "Property \"" + name + "\" is read-only.");
    }
    // valueOf raises its own error for cells, structs and complex numbers; false from set means a
    // readable value that the property does not accept.
    if (!vxsim::set(name, valueOf(call.args[1]))) {
        fail("invalidValue", "Property \"" + name + "\" does not take this value.");
    }
}

void cmdGet(Call& call) {
    const std::string name = textOf(call.args[0], "The property name");
    requireProperty(name);
    vxsim::Value value;
    // The result can be left unchecked because requireProperty has just found the name. A failed
    // get would otherwise pass for the variant's default, the number 0.
    vxsim::get(name, value);
    answer(call, arrayOf(value));
}

void cmdProperties(Call& call) { answer(call, cellRowOf(vxsim::propertyNames())); }

void cmdFunctions(Call& call) { answer(call, cellRowOf(vxsim::sdkFunctionNames())); }

// One sample of a pushed channel, stored as its type code says.
void storeSample(std::vector<unsigned char>& bytes, std::uint8_t type, double value, std::uint64_t exact,
                 bool haveExact) {
    // Room for the widest element. Only the first size bytes are appended, so a sample adds 4
    // bytes as float32, 1 as uint8 and 8 otherwise, in the host's own byte order.
    unsigned char element[8] = {};
    std::size_t size = 8;
    switch (type) {
        case VX_CHANNEL_FLOAT32: {
            const auto narrow = static_cast<float>(value);
            std::memcpy(element, &narrow, sizeof narrow);
            size = sizeof narrow;
            break;
        }
        case VX_CHANNEL_UINT8:
            // Rounds and then limits to the range of a byte: 2.5 gives 3, -3 gives 0 and 300 gives
            // 255. NaN is stored as 0.
            element[0] = static_cast<unsigned char>(
                std::isnan(value) ? 0.0 : std::fmin(std::fmax(std::round(value), 0.0), 255.0));
            size = 1;
            break;
        case VX_CHANNEL_UINT64: {
            // The exact integer is used when the pushed matrix was uint64, since value has been
            // through a double by then.
            std::uint64_t whole = exact;
            if (!haveExact) {
                // Casting a double outside the target's range is undefined, so the ends are
                // handled first: NaN and negatives give 0, and 2^64 or more gives the largest
                // uint64. Values between are cut, not rounded, so 2.9 gives 2.
                whole = std::isnan(value) || value <= 0.0 ? 0
                        : value >= 18446744073709551616.0 ? UINT64_MAX
                                                          : static_cast<std::uint64_t>(value);
            }
            std::memcpy(element, &whole, sizeof whole);
            break;
        }
        // Covers float64 and also type codes outside the four known ones, whose samples are sent
        // as 8-byte doubles.
        default:
            std::memcpy(element, &value, sizeof value);
            break;
    }
    bytes.insert(bytes.end(), element, element + size);
}

// Checks the matrix and the optional per-channel lists, turns each row into the raw bytes of one
// channel, and delivers them as one chunk. Everything is checked before the push, so bad input
// delivers nothing.
void cmdPush(Call& call) {
    const mxArray* data = call.args[0];
    if (!isPlainNumeric(data)) {
        fail("invalidArgument", "The data must be a real numeric matrix, channels by samples.");
    }
    const std::size_t channels = mxGetM(data);
    const std::size_t samples = mxGetN(data);
    std::vector<std::uint8_t> types(channels, VX_CHANNEL_FLOAT64);
    std::vector<bool> nulls(channels, false);
    // An empty list counts as not given, so [] keeps float64 for all channels while still allowing
    // null flags as the third argument.
    if (call.nrhs >= 2 && !mxIsEmpty(call.args[1])) {
        if (!isPlainNumeric(call.args[1]) || mxGetNumberOfElements(call.args[1]) != channels) {
            fail("invalidArgument", "The type codes must be one number per channel.");
        }
        for (std::size_t c = 0; c < channels; ++c) {
            const double code = elementAsDouble(call.args[1], c);
            // Any byte value is accepted, not just the known codes, so a chunk can report a type
            // that the interface does not define.
            if (std::trunc(code) != code || code < 0 || code > 255) {
                fail("invalidArgument", "A type code must be a whole number from 0 to 255.");
            }
            types[c] = static_cast<std::uint8_t>(code);
        }
    }
    if (call.nrhs >= 3 && !mxIsEmpty(call.args[2])) {
        if (!isPlainNumeric(call.args[2]) || mxGetNumberOfElements(call.args[2]) != channels) {
            fail("invalidArgument", "The null-pointer flags must be one per channel.");
        }
        for (std::size_t c = 0; c < channels; ++c) {
            nulls[c] = elementAsDouble(call.args[2], c) != 0.0;
        }
    }
    // The pointer is set only for uint64 data and is read only when exact is true. It carries the
    // samples past the rounding in elementAsDouble.
    const bool exact = mxGetClassID(data) == mxUINT64_CLASS;
    const auto* exactValues = exact ? static_cast<const std::uint64_t*>(mxGetData(data)) : nullptr;
    std::vector<vxsim::PushChannel> pushed(channels);
    for (std::size_t c = 0; c < channels; ++c) {
        pushed[c].type_code = types[c];
        pushed[c].null_pointer = nulls[c];
        // A channel flagged null stops the loop at once and keeps no bytes.
        for (std::size_t k = 0; k < samples && !nulls[c]; ++k) {
            // MATLAB stores columns one after another and a column is one sample of every channel.
            // With 3 channels, sample 2 of channel 1 is element 1 + 2 * 3 = 7.
            const std::size_t at = c + k * channels;
            storeSample(pushed[c].bytes, types[c], elementAsDouble(data, at), exact ? exactValues[at] : 0, exact);
        }
    }
    // Returns after the chunk callback has finished, so its effects can be checked straight away.
    // A missing callback is answered with false and is not an error.
    answer(call, mxCreateLogicalScalar(vxsim::pushChunk(pushed, samples)));
}

void cmdChunks(Call& call) { answer(call, mxCreateDoubleScalar(static_cast<double>(vxsim::chunksDelivered()))); }

void cmdForceConnected(Call& call) {
    // C++ does not fix the order in which arguments are evaluated, so with no manager and a bad
    // state either error may be the one reported.
    vxsim::forceConnected(requireManager(), scalarOf(call.args[0], "The state") != 0.0);
}

void cmdForceStreaming(Call& call) {
    vxsim::forceStreaming(requireManager(), scalarOf(call.args[0], "The state") != 0.0);
}

// Answers false where the force commands would fail with noManager, so a script can ask first.
void cmdHasManager(Call& call) { answer(call, mxCreateLogicalScalar(vxsim::latestManager() != nullptr)); }

// Answers false without a live manager. The disconnect callback runs on an SDK thread;
// wait_callbacks waits until it is done.
void cmdDrop(Call& call) { answer(call, mxCreateLogicalScalar(vxsim::dropConnection())); }

void cmdWaitCallbacks(Call& call) {
    // The limit is in milliseconds, 5000 when left out.
    const double limit = call.nrhs >= 1 ? scalarOf(call.args[0], "The time limit") : 5000.0;
    // Negative and NaN limits become 0, since fmax returns the other operand for NaN, and a
    // fraction is dropped. False means the time ran out first.
    answer(call, mxCreateLogicalScalar(vxsim::waitForCallbacks(static_cast<int>(std::fmax(0.0, limit)))));
}

// The system time (seconds since the Unix epoch) of each sample asked for,
// in the shape asked; NaN where the newest manager has no stream to place it.
// Each sample's true host time: on the system clock (s since the Unix epoch),
// or with onSteadyClock on the steady clock the gateway's clock fit uses.
void answerSampleTimes(Call& call, bool onSteadyClock) {
    const mxArray* samples = call.args[0];
    if (!isPlainNumeric(samples)) {
        fail("invalidArgument", "The samples must be real numbers.");
    }
    // Called only for its check, and the handle is dropped. It separates having no manager, which
    // is an error, from a manager whose stream never began, which gives NaN.
    requireManager();
    mxArray* times = mxCreateDoubleMatrix(mxGetM(samples), mxGetN(samples), mxREAL);
    double* out = mxGetDoubles(times);
    // Input and output have the same shape and the same column-first order, so one index serves
    // both.
    for (std::size_t i = 0; i < mxGetNumberOfElements(samples); ++i) {
        const vxsim::SampleTime time = vxsim::sampleHostTime(elementAsDouble(samples, i));
        out[i] = onSteadyClock ? time.steady_s : time.system_s;
    }
    answer(call, times);
}

void cmdSampleTime(Call& call) { answerSampleTimes(call, false); }
void cmdSampleClock(Call& call) { answerSampleTimes(call, true); }

// ---- the schedule of happenings and the streams' truth ----

// One row {TIME_S, WHAT, ...}: its cells in order (null for none), the
// numbers and a text after the name in any order; empty cells (a shorter
// row's padding in a cell matrix) are skipped.
vxsim::Happening happeningOf(const std::vector<const mxArray*>& cells) {
    vxsim::Happening row;
    if (cells.size() < 2) {
        fail("invalidArgument", "A happening is a row {TIME_S, WHAT, ...}.");
    }
    row.time_s = scalarOf(cells[0], "A happening's time");
    row.what = textOf(cells[1], "A happening's name");
    for (std::size_t c = 2; c < cells.size(); ++c) {
        const mxArray* value = cells[c];
        if (value == nullptr || mxIsEmpty(value)) {
            continue;
        }
        if (mxIsChar(value)) {
            row.text = textOf(value, "A happening's text");
        } else {
            row.numbers.push_back(scalarOf(value, "A happening's parameter"));
        }
    }
    return row;
}

// The rows of an N-by-M cell matrix, or of a cell vector of row cells.
std::vector<vxsim::Happening> happeningsOf(const mxArray* rows) {
    std::vector<vxsim::Happening> happenings;
    if (mxIsEmpty(rows)) {
        return happenings;
    }
    if (!mxIsCell(rows)) {
        fail("invalidArgument", "The schedule must be a cell array of rows {TIME_S, WHAT, ...}.");
    }
    const std::size_t count = mxGetM(rows);
    const std::size_t columns = mxGetN(rows);
    const mxArray* first = mxGetCell(rows, 0);
    if (first != nullptr && mxIsCell(first)) {
        for (std::size_t r = 0; r < mxGetNumberOfElements(rows); ++r) {
            const mxArray* row = mxGetCell(rows, r);
            if (row == nullptr || !mxIsCell(row)) {
                fail("invalidArgument", "Each row of the schedule must be a cell {TIME_S, WHAT, ...}.");
            }
            std::vector<const mxArray*> cells;
            for (std::size_t c = 0; c < mxGetNumberOfElements(row); ++c) {
                cells.push_back(mxGetCell(row, c));
            }
            happenings.push_back(happeningOf(cells));
        }
        return happenings;
    }
    for (std::size_t r = 0; r < count; ++r) {
        std::vector<const mxArray*> cells;
        for (std::size_t c = 0; c < columns; ++c) {
            cells.push_back(mxGetCell(rows, r + c * count));
        }
        happenings.push_back(happeningOf(cells));
    }
    return happenings;
}

mxArray* scheduleArray() {
    static const char* fields[] = {"time_s",          "what",   "numbers", "text", "applied", "applied_s",
                                   "applied_clock_s", "sample", "detail"};
    const std::vector<vxsim::HappeningReport> rows = vxsim::scheduleReport();
    mxArray* array = mxCreateStructMatrix(rows.size(), 1, 9, fields);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const vxsim::HappeningReport& row = rows[i];
        mxSetField(array, i, "time_s", mxCreateDoubleScalar(row.row.time_s));
        mxSetField(array, i, "what", mxCreateString(row.row.what.c_str()));
        mxSetField(array, i, "numbers", rowOf(row.row.numbers));
        mxSetField(array, i, "text", mxCreateString(row.row.text.c_str()));
        mxSetField(array, i, "applied", mxCreateLogicalScalar(row.applied));
        mxSetField(array, i, "applied_s", mxCreateDoubleScalar(row.applied_s));
        mxSetField(array, i, "applied_clock_s", mxCreateDoubleScalar(row.applied_clock_s));
        mxSetField(array, i, "sample", mxCreateDoubleScalar(row.sample));
        mxSetField(array, i, "detail", mxCreateString(row.detail.c_str()));
    }
    return array;
}

void cmdSchedule(Call& call) {
    if (call.nrhs >= 1) {
        const std::vector<vxsim::Happening> happenings = happeningsOf(call.args[0]);
        std::string error;
        if (!vxsim::setSchedule(happenings, error)) {
            fail("invalidValue", "The schedule: " + error + ".");
        }
        return;
    }
    answer(call, scheduleArray());
}

void cmdScheduleOrigin(Call& call) { answer(call, mxCreateDoubleScalar(vxsim::scheduleOrigin())); }

void cmdStreams(Call& call) {
    static const char* fields[] = {"manager", "origin_clock_s",    "origin_unix_s", "host_rate_hz",
                                   "rate_hz", "samples_delivered", "end_clock_s"};
    const std::vector<vxsim::StreamTruth> streams = vxsim::streamHistory();
    mxArray* array = mxCreateStructMatrix(streams.size(), 1, 7, fields);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const vxsim::StreamTruth& s = streams[i];
        mxSetField(array, i, "manager", mxCreateDoubleScalar(static_cast<double>(s.manager)));
        mxSetField(array, i, "origin_clock_s", mxCreateDoubleScalar(s.origin_clock_s));
        mxSetField(array, i, "origin_unix_s", mxCreateDoubleScalar(s.origin_unix_s));
        mxSetField(array, i, "host_rate_hz", mxCreateDoubleScalar(s.host_rate_hz));
        mxSetField(array, i, "rate_hz", mxCreateDoubleScalar(s.rate_hz));
        mxSetField(array, i, "samples_delivered", mxCreateDoubleScalar(static_cast<double>(s.samples_delivered)));
        mxSetField(array, i, "end_clock_s", mxCreateDoubleScalar(s.end_clock_s));
    }
    answer(call, array);
}

// ---- the roster as a struct array ----

constexpr const char* kRosterFields[] = {
    "name",          "mac_address",        "model",           "hardware_version", "firmware_version",
    "serial_number", "samples_per_packet", "electrode_count", "has_accel",        "has_gyro",
    "is_bipolar"};
// Follows the list by itself, but a name added there also needs a line in rosterArray, or the
// field stays empty, and one in rosterEntry if it is to be read back.
constexpr int kRosterFieldCount = static_cast<int>(sizeof kRosterFields / sizeof kRosterFields[0]);

// Gives a 1-by-3 double row, so bytes 1, 4 and 2 appear in MATLAB as [1 4 2].
mxArray* tripleRow(const std::array<std::uint8_t, 3>& triple) {
    return rowOf({static_cast<double>(triple[0]), static_cast<double>(triple[1]), static_cast<double>(triple[2])});
}

mxArray* rosterArray() {
    const std::vector<vxsim::RosterDevice> devices = vxsim::roster();
    // The cast only satisfies the mx function's parameter type; the names themselves are constant
    // and must not be written through it.
    mxArray* array =
        mxCreateStructMatrix(devices.size(), 1, kRosterFieldCount, const_cast<const char**>(kRosterFields));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const vxsim::RosterDevice& d = devices[i];
        // A null pointer is shown as [] and an empty name as ''. rosterEntry makes the same
        // distinction, so a roster read here can be changed and passed back without losing it.
        mxSetField(array, i, "name", d.null_name ? mxCreateDoubleMatrix(0, 0, mxREAL) : mxCreateString(d.name.c_str()));
        mxSetField(array, i, "mac_address",
                   d.null_mac_address ? mxCreateDoubleMatrix(0, 0, mxREAL) : mxCreateString(d.mac_address.c_str()));
        mxSetField(array, i, "model", mxCreateDoubleScalar(d.model));
        mxSetField(array, i, "hardware_version", tripleRow(d.hardware_version));
        mxSetField(array, i, "firmware_version", tripleRow(d.firmware_version));
        // Kept as uint64 so that rosterEntry, through valueOf, gets back exactly the same serial
        // number.
        mxSetField(array, i, "serial_number", uint64Scalar(d.serial_number));
        mxSetField(array, i, "samples_per_packet", mxCreateDoubleScalar(d.samples_per_packet));
        mxSetField(array, i, "electrode_count", mxCreateDoubleScalar(d.electrode_count));
        mxSetField(array, i, "has_accel", mxCreateDoubleScalar(d.has_accel));
        mxSetField(array, i, "has_gyro", mxCreateDoubleScalar(d.has_gyro));
        mxSetField(array, i, "is_bipolar", mxCreateDoubleScalar(d.is_bipolar));
    }
    return array;
}

// Checks for a whole number in range before the cast, which would otherwise silently drop a
// fraction. NaN is refused too.
std::uint8_t byteField(const mxArray* field, const char* name) {
    const double value = scalarOf(field, name);
    if (std::trunc(value) != value || value < 0 || value > 255) {
        fail("invalidArgument", std::string("Roster field \"") + name + "\" must be a whole number from 0 to 255.");
    }
    return static_cast<std::uint8_t>(value);
}

// Starts from the default device of the given model and then replaces only what the struct
// supplies. mxGetField gives null for an absent or unset field, and such a field keeps the model's
// value.
vxsim::RosterDevice rosterEntry(const mxArray* devices, std::size_t i) {
    const mxArray* model = mxGetField(devices, i, "model");
    if (model == nullptr) {
        fail("invalidArgument", "Every roster entry needs a \"model\".");
    }
    vxsim::RosterDevice d = vxsim::modelDevice(byteField(model, "model"));
    if (const mxArray* f = mxGetField(devices, i, "name")) {
        // An empty value that is not text, such as [], asks for a null pointer, while '' is an
        // ordinary empty name. Other values that are not text fail in textOf.
        d.null_name = !mxIsChar(f) && mxIsEmpty(f);
        d.name = d.null_name ? std::string() : textOf(f, "Roster field \"name\"");
    }
    if (const mxArray* f = mxGetField(devices, i, "mac_address")) {
        d.null_mac_address = !mxIsChar(f) && mxIsEmpty(f);
        d.mac_address = d.null_mac_address ? std::string() : textOf(f, "Roster field \"mac_address\"");
    }
    // Pairs each field name with the member it fills, so both versions share one check. Only the
    // count of three matters, so a row and a column are both accepted.
    for (auto [name, triple] :
         {std::pair<const char*, std::array<std::uint8_t, 3>*>{"hardware_version", &d.hardware_version},
          {"firmware_version", &d.firmware_version}}) {
        if (const mxArray* f = mxGetField(devices, i, name)) {
            if (!isPlainNumeric(f) || mxGetNumberOfElements(f) != 3) {
                fail("invalidArgument", std::string("Roster field \"") + name + "\" must hold three numbers.");
            }
            for (std::size_t k = 0; k < 3; ++k) {
                const double part = elementAsDouble(f, k);
                if (std::trunc(part) != part || part < 0 || part > 255) {
                    fail("invalidArgument", std::string("Roster field \"") + name + "\" must hold bytes.");
                }
                (*triple)[k] = static_cast<std::uint8_t>(part);
            }
        }
    }
    if (const mxArray* f = mxGetField(devices, i, "serial_number")) {
        // Only a uint64 scalar comes back as the integer alternative and is used as it is. Other
        // values go through scalarOf, which refuses text and lists.
        const vxsim::Value serial = valueOf(f);
        if (const auto* whole = std::get_if<std::uint64_t>(&serial)) {
            d.serial_number = *whole;
        } else {
            const double number = scalarOf(f, "Roster field \"serial_number\"");
            // The limit is tested with >= against 2^64 because 2^64 - 1 has no exact double: it
            // would round up to 2^64, which the cast cannot hold.
            if (std::trunc(number) != number || number < 0 || number >= 18446744073709551616.0) {
                fail("invalidArgument", "Roster field \"serial_number\" must be a whole number from 0 to 2^64-1.");
            }
            d.serial_number = static_cast<std::uint64_t>(number);
        }
    }
    if (const mxArray* f = mxGetField(devices, i, "samples_per_packet")) {
        const double number = scalarOf(f, "Roster field \"samples_per_packet\"");
        // Both ends of the 32-bit range are exact doubles, so they can be compared directly. Zero
        // and negative counts are accepted.
        if (std::trunc(number) != number || number < -2147483648.0 || number > 2147483647.0) {
            fail("invalidArgument", "Roster field \"samples_per_packet\" must be a 32-bit whole number.");
        }
        d.samples_per_packet = static_cast<std::int32_t>(number);
    }
    // The flags are stored as bytes and not reduced to 0 or 1, so a has_accel of 2 stays 2.
    for (auto [name, byte] : {std::pair<const char*, std::uint8_t*>{"electrode_count", &d.electrode_count},
                              {"has_accel", &d.has_accel},
                              {"has_gyro", &d.has_gyro},
                              {"is_bipolar", &d.is_bipolar}}) {
        if (const mxArray* f = mxGetField(devices, i, name)) {
            *byte = byteField(f, name);
        }
    }
    return d;
}

void cmdRoster(Call& call) {
    // With an argument the command replaces the roster and returns no value; without one it
    // answers with the current roster.
    if (call.nrhs >= 1) {
        const mxArray* devices = call.args[0];
        // An empty array means no devices, but '' is refused because it is text.
        if (!(mxIsStruct(devices) || (mxIsEmpty(devices) && !mxIsChar(devices)))) {
            fail("invalidArgument", "The roster must be a struct array (or [] for no devices).");
        }
        // The full list is built before setRoster is called, so an error in any entry leaves the
        // present roster unchanged.
        std::vector<vxsim::RosterDevice> roster;
        const std::size_t count = mxIsStruct(devices) ? mxGetNumberOfElements(devices) : 0;
        for (std::size_t i = 0; i < count; ++i) {
            roster.push_back(rosterEntry(devices, i));
        }
        vxsim::setRoster(roster);
        return;
    }
    answer(call, rosterArray());
}

// One row of the command table: the name to match, the argument counts allowed and the handler to
// call.
struct Command {
    const char* name;
    int minArgs;  // after the command name
    int maxArgs;
    void (*run)(Call&);
};

constexpr Command kCommands[] = {
    {"reset", 0, 0, cmdReset},
    {"calls", 0, 0, cmdCalls},
    {"peek_calls", 0, 0, cmdPeekCalls},
    {"fault", 2, 3, cmdFault},
    {"clear_faults", 0, 0, cmdClearFaults},
    {"set", 2, 2, cmdSet},
    {"get", 1, 1, cmdGet},
    {"properties", 0, 0, cmdProperties},
    {"functions", 0, 0, cmdFunctions},
    {"push", 1, 3, cmdPush},
    {"chunks", 0, 0, cmdChunks},
    {"force_connected", 1, 1, cmdForceConnected},
    {"force_streaming", 1, 1, cmdForceStreaming},
    {"has_manager", 0, 0, cmdHasManager},
    {"drop", 0, 0, cmdDrop},
    {"wait_callbacks", 0, 1, cmdWaitCallbacks},
    {"sample_time", 1, 1, cmdSampleTime},
    {"sample_clock", 1, 1, cmdSampleClock},
    {"roster", 0, 1, cmdRoster},
    {"schedule", 0, 1, cmdSchedule},
    {"schedule_origin", 0, 0, cmdScheduleOrigin},
    {"streams", 0, 0, cmdStreams},
};

// Finds the command by exact, case-sensitive name, checks its argument count and calls its
// handler. Errors leave as exceptions for mexFunction to report.
void run(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 1) {
        fail("invalidArgument", "Usage: vx_sim(command, ...).");
    }
    const std::string name = textOf(prhs[0], "The command");
    for (const Command& command : kCommands) {
        if (name != command.name) {
            continue;
        }
        // The command name itself is not counted: vx_sim('get', name) has nrhs 2 and so one
        // argument.
        const int args = nrhs - 1;
        if (args < command.minArgs || args > command.maxArgs) {
            char text[160];
            std::snprintf(text, sizeof text, "vx_sim('%s', ...) takes %d to %d arguments after the command.",
                          command.name, command.minArgs, command.maxArgs);
            fail("invalidArgument", text);
        }
        Call call{nlhs, plhs, args, prhs + 1};
        command.run(call);
        return;
    }
    fail("unknownCommand", "Unknown command \"" + name + "\".");
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    // Plain buffers: the error is raised after every C++ object of the call is gone.
    char identifier[64] = "";
    // Longer texts are cut by snprintf to 511 characters and still end in a null.
    char message[512] = "";
    try {
        run(nlhs, plhs, nrhs, prhs);
        return;
    } catch (const UsageError& error) {
        std::snprintf(identifier, sizeof identifier, "%s", error.identifier.c_str());
        std::snprintf(message, sizeof message, "%s", error.message.c_str());
    } catch (const std::exception& error) {
        // Standard exceptions, such as a failed allocation, get the one identifier
        // vx_sim:internal, apart from the usage errors.
        std::snprintf(identifier, sizeof identifier, "%s", "vx_sim:internal");
        std::snprintf(message, sizeof message, "%s", error.what());
    } catch (...) {
        // Stops values of other types too, since no C++ exception may leave a MEX entry point.
        std::snprintf(identifier, sizeof identifier, "%s", "vx_sim:internal");
        std::snprintf(message, sizeof message, "%s", "Unexpected failure.");
    }
    // Reached only after a failure, and it does not return. The text goes through "%s" because it
    // can contain the user's own words, where a percent sign would otherwise be read as a format.
    mexErrMsgIdAndTxt(identifier, "%s", message);
}
