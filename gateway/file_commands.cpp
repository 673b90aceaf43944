#include "gateway/file_commands.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>

#include "mex_api/mex_failure.h"
#include "mex_api/payload_readers.h"
#include "mex_api/result_builders.h"

namespace fs = std::filesystem;

namespace {

// The path as the host holds it: MATLAB's characters are UTF-16 (a Windows
// path is wide), Octave's are the bytes of UTF-8 (a POSIX path is bytes).
fs::path readPathField(const mxArray* payload, const char* name) {
    const std::string checked = readStringField(payload, name);  // present, a row, no zero character
    if constexpr (sizeof(mxChar) == sizeof(char16_t)) {
        const mxArray* value = fieldValue(payload, name);
        const auto* units = reinterpret_cast<const char16_t*>(mxGetChars(value));
        return fs::path(std::u16string(units, units + mxGetNumberOfElements(value)));
    }
    return fs::path(checked);
}

std::uintmax_t readSizeField(const mxArray* payload, const char* name) {
    const double value = readNumberField(payload, name, false);
    // Below 2^53 every whole double is exact, and no file is longer.
    if (!(value >= 0.0 && value < 9007199254740992.0) || value != std::floor(value)) {
        raiseError("vexora:mex:invalidArgument", std::string("\"") + name + "\" must be a whole number of bytes.");
    }
    return static_cast<std::uintmax_t>(value);
}

}  // namespace

mxArray* handleTruncateFile(const mxArray* payload) {
    const fs::path path = readPathField(payload, "path");
    const std::uintmax_t size = readSizeField(payload, "size_bytes");
    const std::string shown = readStringField(payload, "path");
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        raiseError("vexora:file:openFailed",
                   "\"" + shown + "\" is not a regular file; give the path of an existing file.");
    }
    const std::uintmax_t current = fs::file_size(path, error);
    if (error) {
        raiseError("vexora:file:openFailed", "Cannot read the size of \"" + shown + "\": " + error.message() + ".");
    }
    if (size > current) {
        raiseError("vexora:mex:invalidArgument", "\"size_bytes\" must not exceed the file's " +
                                                     std::to_string(current) +
                                                     " bytes: truncate_file only cuts a file back.");
    }
    fs::resize_file(path, size, error);
    if (error) {
        raiseError("vexora:file:writeFailed", "Cannot cut \"" + shown + "\" back: " + error.message() + ".");
    }
    return makeResult({{"size_bytes", makeNumber(static_cast<double>(size))}});
}
