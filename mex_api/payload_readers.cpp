/*
 * Reads single fields of a MATLAB struct into C++ values and raises an error naming the field when
 * one does not fit. The number and string readers fetch through fieldValue, whose null covers a
 * missing payload and a missing field alike, so both end in the same message. truncateToInt32
 * stands apart and narrows a number already read.
 */
#include "mex_api/payload_readers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mex_api/mex_failure.h"

namespace {

// `rest` starts with the closing quote: "rate" with "\" must be finite." reads "rate" must be
// finite.
[[noreturn]] void failField(const char* name, const char* rest) {
    raiseError("vexora:mex:invalidArgument", std::string("\"") + name + rest);
}

[[noreturn]] void failUndecodable(const char* name) {
    raiseError("vexora:mex:invalidArgument", std::string("Could not decode field \"") + name + "\".");
}

bool payloadMissing(const mxArray* payload) { return payload == nullptr || mxIsEmpty(payload); }

}  // namespace

const mxArray* fieldValue(const mxArray* payload, const char* name) {
    if (payloadMissing(payload) || !mxIsStruct(payload)) {
        return nullptr;
    }
    return mxGetField(payload, 0, name);
}

bool hasFieldValue(const mxArray* payload, const char* name) {
    const mxArray* value = fieldValue(payload, name);
    return value != nullptr && !mxIsEmpty(value);
}

double readNumberField(const mxArray* payload, const char* name, bool allowLogical) {
    const mxArray* value = fieldValue(payload, name);
    if (value == nullptr || mxIsEmpty(value) || mxGetNumberOfElements(value) != 1) {
        failField(name, "\" must be a scalar value.");
    }
    // Logicals are handled first because mxIsNumeric is false for them, so the test below would
    // refuse them even when allowed.
    if (mxIsLogical(value)) {
        if (!allowLogical) {
            failField(name, "\" must be numeric.");
        }
        return mxIsLogicalScalarTrue(value) ? 1.0 : 0.0;
    }
    if (!mxIsNumeric(value)) {
        failField(name, "\" must be numeric.");
    }
    // mxGetScalar converts any numeric class to double; NaN and infinities are refused next.
    const double number = mxGetScalar(value);
    if (!std::isfinite(number)) {
        failField(name, "\" must be finite.");
    }
    return number;
}

std::string readStringField(const mxArray* payload, const char* name) {
    const mxArray* value = fieldValue(payload, name);
    if (value == nullptr || !mxIsChar(value) || mxIsEmpty(value)) {
        failField(name, "\" must be a non-empty string.");
    }
    // The conversion would read a matrix column by column into one scrambled
    // text, and stop at a zero byte: either would silently change the text.
    const mxChar* units = mxGetChars(value);
    const std::size_t unitCount = mxGetNumberOfElements(value);
    // ['ab';'cd'] has two rows and would be read as "acbd", so it is refused.
    const bool isRow = mxGetNumberOfDimensions(value) == 2 && mxGetM(value) == 1;
    if (!isRow || units == nullptr || std::find(units, units + unitCount, mxChar(0)) != units + unitCount) {
        failUndecodable(name);
    }
    char* converted = mxArrayToString(value);
    if (converted == nullptr) {
        failUndecodable(name);
    }
    std::string text(converted);
    // mxArrayToString allocates its result, so it is freed once `text` holds a copy.
    mxFree(converted);
    if (text.empty()) {
        failField(name, "\" must be a non-empty string.");
    }
    return text;
}

std::int32_t truncateToInt32(double value) {
    const double truncated = std::trunc(value);
    constexpr double lowest = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr double highest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    // Written as a negation so that NaN, which fails every comparison, is caught too. The test
    // must precede the cast, which is undefined outside the range. 2.9 gives 2, -2.9 gives -2, and
    // 3e9 gives -2147483648.
    if (!(truncated >= lowest && truncated <= highest)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(truncated);
}
