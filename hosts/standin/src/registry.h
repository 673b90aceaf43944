// Who owns which array, and what a call leaves behind.
//
// Every live array is known here. An array made through the mx API while a
// call runs on the same thread is a temporary of that call until a cell or
// struct takes it over or the call hands it back through plhs; when the call
// ends, the temporaries nobody took are freed (as MATLAB frees them). Arrays
// made outside a call, or by the test-facing builders, are never freed by the
// host. All bookkeeping is under one mutex; array contents are not.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "array.h"

namespace standin::detail {

// The mx API is checked against MATLAB's rules (misuse aborts); the
// test-facing API is trusted and its arrays are permanent.
enum class Caller { Mex, Test };

struct CallFrame {
    std::unordered_set<mxArray*> roots;  // temporaries no container owns; guarded by the registry mutex
    // Touched on the call's own thread only.
    int errorsRaised = 0;
    std::string lastIdentifier;
    std::string lastMessage;
};

// The call running on this thread, or null.
CallFrame* activeCall();

mxArray* createArray(Caller caller, ClassId id, std::size_t rows, std::size_t cols);
mxArray* createUninitialisedDoubles(Caller caller, Uninitialised how, std::size_t rows, std::size_t cols);
// Frees the array and everything it owns. Null is ignored.
void destroyArray(Caller caller, mxArray* array, const char* function);
// Puts `value` into `slot`, a cell or field slot of `container`, which takes
// it over. The previous value leaves the container: from the mx API during a
// call it becomes a temporary again (MATLAB does not free it); otherwise it is
// freed.
void storeElement(Caller caller, mxArray* container, mxArray*& slot, mxArray* value, const char* function);
std::size_t liveArrayCount();

// Memory for mxArrayToString, owned by the running call (if any) until mxFree.
char* allocateText(std::size_t bytes);
void freeText(void* text);

struct CallEnd {
    std::size_t arraysFreed = 0;
    std::size_t textsFreed = 0;
};
void beginCall(CallFrame& frame);
// The non-null outputs become permanent (the caller's); every other temporary
// and text of the call is freed.
CallEnd endCall(CallFrame& frame, const std::vector<mxArray*>& outputs);

}  // namespace standin::detail
