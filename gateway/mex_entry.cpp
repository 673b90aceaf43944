// The MEX entry point: argument checks, dispatch, and the one place where
// failures become MATLAB errors.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>

#include "gateway/close_unload.h"
#include "gateway/command_table.h"
#include "gateway/mex_export.h"
#include "mex.h"
#include "mex_api/mex_failure.h"

namespace {

// False at every load of the library; the hook is registered once per load.
bool exitHookRegistered = false;

// The failure of the current call, kept outside the call's frames: the host's
// error function does not return, so nothing on the stack must need a
// destructor when it is called.
std::string pendingIdentifier;
std::string pendingMessage;
const char* reportIdentifier = nullptr;
const char* reportMessage = nullptr;

// Never throws: should copying the texts fail, the fixed fallback is reported.
void rememberFailure(const char* identifier, const char* message) noexcept {
    try {
        pendingIdentifier = identifier;
        pendingMessage = message;
        reportIdentifier = pendingIdentifier.c_str();
        reportMessage = pendingMessage.c_str();
    } catch (...) {
        reportIdentifier = "vexora:mex:runtimeError";
        reportMessage = "Unknown native exception.";
    }
}

bool containsZeroCharacter(const mxArray* text) {
    const mxChar* units = mxGetChars(text);
    const std::size_t count = mxGetNumberOfElements(text);
    return units != nullptr && std::find(units, units + count, mxChar(0)) != units + count;
}

mxArray* runCall(int nlhs, int nrhs, const mxArray* prhs[]) {
    if (nrhs != 1 && nrhs != 2) {
        raiseError("vexora:mex:invalidArgument", "Expected one or two input arguments.");
    }
    if (nlhs > 1) {
        raiseError("vexora:mex:tooManyOutputs", "This MEX gateway returns at most one output.");
    }
    if (!mxIsChar(prhs[0])) {
        raiseError("vexora:mex:invalidArgument", "Command must be a character vector.");
    }
    char* converted = mxArrayToString(prhs[0]);
    if (converted == nullptr) {
        raiseError("vexora:mex:invalidArgument", "Could not decode command string.");
    }
    const std::string command(converted);
    mxFree(converted);
    // The conversion stops at a zero character, so ['close' 0 'x'] would run
    // close; the unsupported-command message could not show the name whole.
    if (containsZeroCharacter(prhs[0])) {
        raiseError("vexora:mex:invalidArgument", "Command must not contain a zero character.");
    }
    if (command.empty()) {
        raiseError("vexora:mex:invalidArgument", "Command must not be empty.");
    }
    const mxArray* payload = nrhs == 2 ? prhs[1] : nullptr;
    if (payload != nullptr && !mxIsEmpty(payload) && !mxIsStruct(payload)) {
        raiseError("vexora:mex:invalidArgument", "Payload must be a struct.");
    }
    return dispatchCommand(command, payload);
}

// Runs the call; on failure leaves identifier and message pending and
// returns false.
bool runReported(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    try {
        mxArray* result = runCall(nlhs, nrhs, prhs);
        if (nlhs == 1) {
            plhs[0] = result;
        } else {
            mxDestroyArray(result);
        }
        return true;
    } catch (const MexFailure& failure) {
        rememberFailure(failure.identifier.c_str(), failure.what());
    } catch (const std::exception& error) {
        rememberFailure("vexora:mex:runtimeError", error.what());
    } catch (...) {
        rememberFailure("vexora:mex:runtimeError", "Unknown native exception.");
    }
    return false;
}

}  // namespace

extern "C" VX_MEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (!exitHookRegistered) {
        mexAtExit(&unloadHook);
        exitHookRegistered = true;
    }
    if (!runReported(nlhs, plhs, nrhs, prhs)) {
        // The message is always the argument of "%s", never the format.
        mexErrMsgIdAndTxt(reportIdentifier, "%s", reportMessage);
    }
}
