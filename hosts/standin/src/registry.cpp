/*
 * Tracks the live arrays and the text buffers given out, and decides who frees them. A new array
 * is registered and, when made through the mx API inside a call, entered in the roots of the
 * running CallFrame; storeElement moves it from there into a container, and destroyArray or
 * endCall removes it. beginCall and endCall must bracket the work of a call on the same thread,
 * since the current frame is thread-local. The live set, the text table and the ownership links
 * change under one mutex, and broken rules end in misuse.
 */
#include "registry.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "misuse.h"

namespace standin::detail {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_set<const mxArray*> live;
    std::unordered_map<void*, CallFrame*> texts;  // mxArrayToString results not yet freed
};

// Never destroyed, so arrays freed during static destruction still find it.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

thread_local CallFrame* currentFrame = nullptr;

// The following helpers expect the registry mutex to be held.

void requireLive(const Registry& reg, const mxArray* array, const char* function, const char* what) {
    // Looks up the pointer value without dereferencing it, so a dangling pointer can be tested. It
    // has to run before any read of owner or frame.
    if (reg.live.count(array) == 0) {
        misuse(function, std::string(what) + " is not a live array (destroyed already, or not made by this host)");
    }
}

// An array inside a container has its own frame cleared, so the frame of the outermost owner tells
// which call the whole tree belongs to.
const mxArray* rootOf(const mxArray* array) {
    while (array->owner != nullptr) array = array->owner;
    return array;
}

// Frees children before their parent. The slot of an outer container is not cleared, so callers
// pass roots or arrays they have just detached.
void destroyTree(Registry& reg, mxArray* array) {
    if (auto* cell = std::get_if<CellData>(&array->data)) {
        for (mxArray* child : cell->elements) {
            if (child != nullptr) destroyTree(reg, child);
        }
    } else if (auto* structData = std::get_if<StructData>(&array->data)) {
        for (auto& values : structData->values) {
            for (mxArray* child : values) {
                if (child != nullptr) destroyTree(reg, child);
            }
        }
    }
    if (array->frame != nullptr) array->frame->roots.erase(array);
    reg.live.erase(array);
    delete array;
}

}  // namespace

CallFrame* activeCall() { return currentFrame; }

namespace {

mxArray* registerArray(Caller caller, mxArray* array) {
    Registry& reg = registry();
    std::scoped_lock lock(reg.mutex);
    reg.live.insert(array);
    if (caller == Caller::Mex && currentFrame != nullptr) {
        array->frame = currentFrame;
        currentFrame->roots.insert(array);
    }
    return array;
}

}  // namespace

mxArray* createArray(Caller caller, ClassId id, std::size_t rows, std::size_t cols) {
    return registerArray(caller, new mxArray(id, rows, cols));
}

mxArray* createUninitialisedDoubles(Caller caller, Uninitialised how, std::size_t rows, std::size_t cols) {
    return registerArray(caller, new mxArray(how, rows, cols));
}

void destroyArray(Caller caller, mxArray* array, const char* function) {
    if (array == nullptr) return;
    Registry& reg = registry();
    std::scoped_lock lock(reg.mutex);
    requireLive(reg, array, function, "the array");
    if (array->owner != nullptr) {
        misuse(function, "the array belongs to a cell or struct, which would free it again");
    }
    if (caller == Caller::Mex && currentFrame != nullptr && array->frame != currentFrame) {
        misuse(function, "the array was not made by this call (an input?); MATLAB still owns it");
    }
    destroyTree(reg, array);
}

void storeElement(Caller caller, mxArray* container, mxArray*& slot, mxArray* value, const char* function) {
    Registry& reg = registry();
    std::scoped_lock lock(reg.mutex);
    requireLive(reg, container, function, "the cell or struct");
    // Outside a call currentFrame is null, which matches the null frame of permanent arrays, so
    // those may be changed there; within a call they are refused.
    if (caller == Caller::Mex && rootOf(container)->frame != currentFrame) {
        misuse(function, currentFrame != nullptr ? "changes an array this call did not make (an input?)"
                                                 : "changes a temporary of a running call");
    }
    // Without this early return, storing a slot's own value again would be refused below as
    // already owned.
    if (value == slot) return;
    if (value != nullptr) {
        requireLive(reg, value, function, "the value");
        if (value->owner != nullptr) misuse(function, "the value already belongs to another cell or struct");
        // The value has no owner at this point, so a cycle can arise just when it is the root of
        // the container's own tree.
        if (rootOf(container) == value) misuse(function, "the value would contain itself");
        if (caller == Caller::Mex && value->frame != currentFrame) {
            misuse(function, currentFrame != nullptr ? "the value was not made by this call (an input?)"
                                                     : "the value is a temporary of a running call");
        }
        // Once owned, the value must leave the roots; otherwise endCall would free it there and
        // again through its container.
        if (value->frame != nullptr) {
            value->frame->roots.erase(value);
            value->frame = nullptr;
        }
        value->owner = container;
    }
    mxArray* previous = slot;
    slot = value;
    if (previous != nullptr) {
        previous->owner = nullptr;
        if (caller == Caller::Mex && currentFrame != nullptr) {
            previous->frame = currentFrame;
            currentFrame->roots.insert(previous);
        } else {
            destroyTree(reg, previous);
        }
    }
}

std::size_t liveArrayCount() {
    Registry& reg = registry();
    std::scoped_lock lock(reg.mutex);
    return reg.live.size();
}

char* allocateText(std::size_t bytes) {
    void* text = std::malloc(bytes);
    if (text == nullptr) misuse("mxArrayToString", "out of memory");
    Registry& reg = registry();
    std::scoped_lock lock(reg.mutex);
    reg.texts.emplace(text, currentFrame);
    return static_cast<char*>(text);
}

void freeText(void* text) {
    if (text == nullptr) return;
    Registry& reg = registry();
    std::scoped_lock lock(reg.mutex);
    // Erasing first makes the table decide: a second mxFree of the same pointer finds no entry and
    // ends in misuse before std::free.
    if (reg.texts.erase(text) == 0) {
        misuse("mxFree", "the memory was not handed out by this host (freed already?)");
    }
    std::free(text);
}

void beginCall(CallFrame& frame) {
    if (currentFrame != nullptr) misuse("standin::call", "a call is already running on this thread");
    currentFrame = &frame;
}

CallEnd endCall(CallFrame& frame, const std::vector<mxArray*>& outputs) {
    Registry& reg = registry();
    std::scoped_lock lock(reg.mutex);
    currentFrame = nullptr;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        mxArray* output = outputs[i];
        if (output == nullptr) continue;
        const std::string where = "plhs[" + std::to_string(i) + "]";
        requireLive(reg, output, "standin::call", where.c_str());
        // Has to precede the frame test: the first occurrence already had its frame cleared, so a
        // repeat would be reported as not made by this call.
        for (std::size_t j = 0; j < i; ++j) {
            if (outputs[j] == output) misuse("standin::call", where + " repeats an earlier output");
        }
        if (output->owner != nullptr) misuse("standin::call", where + " belongs to a cell or struct");
        if (output->frame != &frame)
            misuse("standin::call", where +
                                        " was not made by this call (an input? arrays of the test-facing builders are "
                                        "permanent: make outputs with the mx API)");
        // Taking the output off the roots keeps it, and all it contains, out of the loop below.
        frame.roots.erase(output);
        output->frame = nullptr;
    }
    CallEnd end;
    // destroyTree takes each tree off the roots, which ends the loop. Trees are counted, not
    // arrays: a struct holding one string adds 1.
    while (!frame.roots.empty()) {
        destroyTree(reg, *frame.roots.begin());
        ++end.arraysFreed;
    }
    for (auto it = reg.texts.begin(); it != reg.texts.end();) {
        if (it->second == &frame) {
            std::free(it->first);
            it = reg.texts.erase(it);
            ++end.textsFreed;
        } else {
            ++it;
        }
    }
    return end;
}

}  // namespace standin::detail
