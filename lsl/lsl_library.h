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
};

// MATLAB's thread. The loaded library; the first call loads it, from
// `userPath` when not empty (an absolute path), else by the usual names.
// Throws "vexora:lsl:notFound" when no library opens, "vexora:lsl:tooOld"
// when it lacks a function the gateway uses or is older than
// lsl_c::kMinimumVersion. A later call with another path keeps the library
// already loaded.
const LslLibrary& loadLslLibrary(const std::string& userPath);
// Any thread: the loaded library, or null before a load succeeded.
const LslLibrary* loadedLslLibrary();
