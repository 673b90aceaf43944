// liblsl, loaded at run time by the operating system's loader: from the path
// the user gives, or else by the names its release packages install
// (liblsl.so, liblsl.so.2 on Linux; lsl.dll on Windows; liblsl.dylib on
// macOS). Loaded once and kept until the process ends: liblsl runs threads
// of its own that must never find their code gone.
//
// Threading: MATLAB's thread loads; once loaded, the functions may be called
// from any thread, as liblsl allows.
#pragma once

#include <string>

#include "lsl/lsl_api.h"

struct LslLibrary {
    lsl_c::Functions call;
    std::string path;          // what was opened (a path or a name)
    std::int32_t version = 0;  // major * 100 + minor
    void* handle = nullptr;    // the loader's
};

// MATLAB's thread. The loaded library; the first call loads it, from
// `userPath` when not empty (an absolute path), else by the usual names,
// unless liblsl is in the process already (loaded before this module was
// unloaded and loaded again, or by another binding), which is then taken.
// Throws "vexora:mex:invalidArgument" for a path that is not absolute,
// "vexora:lsl:notFound" when no library opens, "vexora:lsl:notLiblsl" for a
// library without liblsl's functions, "vexora:lsl:tooOld" when it lacks one
// the gateway uses or is older than lsl_c::kMinimumVersion, and
// "vexora:lsl:otherLibrary" for a `userPath` that is not the library loaded
// (a process keeps the first liblsl it loads).
const LslLibrary& loadLslLibrary(const std::string& userPath);
// MATLAB's thread: the loaded library, taking liblsl when the process has it
// (never loading it), or null.
const LslLibrary* lslLibraryInProcess();
