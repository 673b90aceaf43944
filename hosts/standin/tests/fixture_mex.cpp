// A MEX file that uses the host as the gateway does: it registers its exit
// hook on the first call, keeps statics, makes temporaries it does not hand
// back, raises errors with the message as the argument of "%s", and locks.
//
// Commands (first input): "count" returns the number of calls in this load;
// "lock" and "unlock"; "fail" makes three temporaries and raises
// "fixture:failed" with the second input as message.
#include <string>

#include "fixture_witness.h"
#include "mex.h"

#if defined(_WIN32)
#define FIXTURE_EXPORT __declspec(dllexport)
#else
#define FIXTURE_EXPORT __attribute__((visibility("default")))
#endif

namespace fixture {

// A function-local static of an inline function with external linkage: a GNU
// unique symbol unless built with -fno-gnu-unique, which would keep the module
// loaded and the count alive across a clear.
inline int& callCount() {
    static int count = 0;
    return count;
}

bool exitHookRegistered = false;

void onExit() { ++standin_fixture_exit_runs; }

std::string textOf(const mxArray* array) {
    char* converted = mxArrayToString(array);
    std::string text = converted != nullptr ? converted : "";
    mxFree(converted);
    return text;
}

void count(int, mxArray* plhs[], int, const mxArray*[]) {
    plhs[0] = mxCreateDoubleScalar(static_cast<double>(callCount()));
}

void lock(int, mxArray*[], int, const mxArray*[]) { mexLock(); }

void unlock(int, mxArray*[], int, const mxArray*[]) { mexUnlock(); }

void fail(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
    const char* names[] = {"value"};
    mxArray* partial = mxCreateStructMatrix(1, 1, 1, names);
    mxSetField(partial, 0, "value", mxCreateDoubleScalar(1.0));  // owned by `partial`: not counted on its own
    mxCreateCellMatrix(1, 2);
    mxCreateString("stray");
    const std::string message = nrhs > 1 ? textOf(prhs[1]) : "";
    mexErrMsgIdAndTxt("fixture:failed", "%s", message.c_str());
}

struct Command {
    const char* name;
    void (*run)(int, mxArray*[], int, const mxArray*[]);
};

const Command commands[] = {{"count", count}, {"lock", lock}, {"unlock", unlock}, {"fail", fail}};

}  // namespace fixture

extern "C" FIXTURE_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (!fixture::exitHookRegistered) {
        mexAtExit(fixture::onExit);
        fixture::exitHookRegistered = true;
    }
    ++fixture::callCount();
    const std::string name = nrhs > 0 ? fixture::textOf(prhs[0]) : "";
    for (const auto& command : fixture::commands) {
        if (name == command.name) {
            command.run(nlhs, plhs, nrhs, prhs);
            return;
        }
    }
    mexErrMsgIdAndTxt("fixture:unknownCommand", "%s", name.c_str());
}
