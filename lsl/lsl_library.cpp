#include "lsl/lsl_library.h"

#include <atomic>
#include <vector>

#include "core/gateway_failure.h"
#include "core/shared_library.h"

namespace {

// The names liblsl's release packages install it under, most usual first.
#if defined(_WIN32)
const char* const kLibraryNames[] = {"lsl.dll", "liblsl.dll"};
#elif defined(__APPLE__)
const char* const kLibraryNames[] = {"liblsl.dylib", "liblsl.2.dylib"};
#else
const char* const kLibraryNames[] = {"liblsl.so", "liblsl.so.2"};
#endif
// The names liblsl is found by in a process that has it.
#if defined(__linux__)
const char* const kAdoptNames[] = {"liblsl.so.2", "liblsl.so"};
#else
const auto& kAdoptNames = kLibraryNames;
#endif

// Filled once, on MATLAB's thread; the library itself is never closed.
LslLibrary lslLibrary;
std::atomic<bool> loaded{false};

bool isAbsolutePath(const std::string& path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
        return true;
    }
    return path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

template <typename Function>
bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(sharedLibrarySymbol(library, name));
    return function != nullptr;
}

// The C name of the first function missing, or empty when all are there.
std::string resolveAll(void* library, lsl_c::Functions& f) {
    struct Entry {
        const char* name;
        bool found;
    };
    const Entry entries[] = {
        {"lsl_library_version", find(library, "lsl_library_version", f.libraryVersion)},
        {"lsl_local_clock", find(library, "lsl_local_clock", f.localClock)},
        {"lsl_create_streaminfo", find(library, "lsl_create_streaminfo", f.createStreamInfo)},
        {"lsl_destroy_streaminfo", find(library, "lsl_destroy_streaminfo", f.destroyStreamInfo)},
        {"lsl_get_desc", find(library, "lsl_get_desc", f.description)},
        {"lsl_append_child", find(library, "lsl_append_child", f.appendChild)},
        {"lsl_append_child_value", find(library, "lsl_append_child_value", f.appendChildValue)},
        {"lsl_get_name", find(library, "lsl_get_name", f.infoName)},
        {"lsl_get_type", find(library, "lsl_get_type", f.infoType)},
        {"lsl_get_source_id", find(library, "lsl_get_source_id", f.infoSourceId)},
        {"lsl_get_channel_count", find(library, "lsl_get_channel_count", f.infoChannelCount)},
        {"lsl_get_channel_format", find(library, "lsl_get_channel_format", f.infoChannelFormat)},
        {"lsl_get_nominal_srate", find(library, "lsl_get_nominal_srate", f.infoNominalRate)},
        {"lsl_get_uid", find(library, "lsl_get_uid", f.infoUid)},
        {"lsl_create_outlet", find(library, "lsl_create_outlet", f.createOutlet)},
        {"lsl_destroy_outlet", find(library, "lsl_destroy_outlet", f.destroyOutlet)},
        {"lsl_push_chunk_ftnp", find(library, "lsl_push_chunk_ftnp", f.pushFloatChunk)},
        {"lsl_push_chunk_dtnp", find(library, "lsl_push_chunk_dtnp", f.pushDoubleChunk)},
        {"lsl_push_sample_strtp", find(library, "lsl_push_sample_strtp", f.pushTextSample)},
        {"lsl_have_consumers", find(library, "lsl_have_consumers", f.haveConsumers)},
        {"lsl_get_info", find(library, "lsl_get_info", f.outletInfo)},
        {"lsl_resolve_byprop", find(library, "lsl_resolve_byprop", f.resolveByProperty)},
        {"lsl_create_inlet", find(library, "lsl_create_inlet", f.createInlet)},
        {"lsl_destroy_inlet", find(library, "lsl_destroy_inlet", f.destroyInlet)},
        {"lsl_open_stream", find(library, "lsl_open_stream", f.openStream)},
        {"lsl_time_correction", find(library, "lsl_time_correction", f.timeCorrection)},
        {"lsl_pull_sample_str", find(library, "lsl_pull_sample_str", f.pullTextSample)},
        {"lsl_destroy_string", find(library, "lsl_destroy_string", f.destroyString)},
    };
    for (const Entry& entry : entries) {
        if (!entry.found) {
            return entry.name;
        }
    }
    return {};
}

std::string versionText(std::int32_t version) {
    return std::to_string(version / 100) + "." + std::to_string(version % 100);
}

// Checks the library at `handle` (opened as `opened`) and keeps it. Throws
// as loadLslLibrary says.
void keep(void* handle, const std::string& opened) {
    lsl_c::Functions functions;
    const std::string missing = resolveAll(handle, functions);
    // liblsl has made streams since its first release: without that, it is
    // some other library.
    if (functions.createStreamInfo == nullptr || functions.libraryVersion == nullptr) {
        raiseError("vexora:lsl:notLiblsl",
                   "The library at " + opened + " is not liblsl (it has no " +
                       (functions.createStreamInfo == nullptr ? "lsl_create_streaminfo" : "lsl_library_version") +
                       ").");
    }
    if (!missing.empty()) {
        raiseError("vexora:lsl:tooOld", "The liblsl at " + opened + " lacks " + missing + "; liblsl " +
                                            versionText(lsl_c::kMinimumVersion) + " or later is needed.");
    }
    const std::int32_t version = functions.libraryVersion();
    if (version < lsl_c::kMinimumVersion) {
        raiseError("vexora:lsl:tooOld", "The liblsl at " + opened + " is version " + versionText(version) +
                                            "; liblsl " + versionText(lsl_c::kMinimumVersion) + " or later is needed.");
    }
    lslLibrary.call = functions;
    lslLibrary.path = opened;
    lslLibrary.version = version;
    lslLibrary.handle = handle;
    loaded.store(true, std::memory_order_release);
}

// liblsl when the process has it by one of its usual names (on Linux also
// its soname, whatever path it came from): kept when usable.
void adoptLoaded() noexcept {
    for (const char* name : kAdoptNames) {
        void* handle = findLoadedSharedLibrary(name);
        if (handle == nullptr) {
            continue;
        }
        try {
            keep(handle, name);
            return;
        } catch (...) {
            closeSharedLibrary(handle);  // not a usable liblsl: as if absent
        }
    }
}

// Refuses `userPath` unless it is the library loaded (the same file by
// another path included).
void requireLoaded(const std::string& userPath) {
    void* handle = findLoadedSharedLibrary(userPath);
    closeSharedLibrary(handle);  // the reference taken by the lookup; the library stays
    if (handle != lslLibrary.handle) {
        raiseError("vexora:lsl:otherLibrary",
                   "liblsl is loaded from " + lslLibrary.path +
                       " already, and a process keeps the liblsl it loaded first; " + userPath +
                       " is another library (or none). Give no 'Library', or restart MATLAB to use it.");
    }
}

}  // namespace

const LslLibrary& loadLslLibrary(const std::string& userPath) {
    if (!userPath.empty() && !isAbsolutePath(userPath)) {
        raiseError("vexora:mex:invalidArgument", "\"library\" must be an absolute path to liblsl.");
    }
    if (!loaded.load(std::memory_order_acquire)) {
        adoptLoaded();
    }
    if (loaded.load(std::memory_order_acquire)) {
        if (!userPath.empty()) {
            requireLoaded(userPath);
        }
        return lslLibrary;
    }
    std::vector<std::string> candidates;
    if (!userPath.empty()) {
        candidates.push_back(userPath);
    } else {
        candidates.assign(std::begin(kLibraryNames), std::end(kLibraryNames));
    }
    void* handle = nullptr;
    std::string tried;
    std::string why;
    std::string opened;
    for (const std::string& candidate : candidates) {
        handle = openSharedLibrary(candidate, LibraryLifetime::Pinned);
        if (handle != nullptr) {
            opened = candidate;
            break;
        }
        tried += (tried.empty() ? "" : ", ") + candidate;
        why = loaderError();
    }
    if (handle == nullptr) {
        raiseError("vexora:lsl:notFound",
                   "liblsl could not be loaded (tried " + tried + (why.empty() ? "" : ": " + why) +
                       "). Install liblsl from its release packages, or give its path with the option 'Library'.");
    }
    keep(handle, opened);
    return lslLibrary;
}

const LslLibrary* lslLibraryInProcess() {
    if (!loaded.load(std::memory_order_acquire)) {
        adoptLoaded();
    }
    return loaded.load(std::memory_order_acquire) ? &lslLibrary : nullptr;
}
