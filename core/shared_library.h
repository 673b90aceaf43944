// The one place the gateway meets the operating system's loader (dlopen and
// its kin, LoadLibrary and its kin): opening a library by name or path,
// finding its symbols, and naming or pinning the module this code is in.
// Paths are UTF-8. Nothing here throws; failures read as null or empty.
#pragma once

#include <string>

// How long a library opened here stays in the process.
enum class LibraryLifetime {
    Closable,  // until closeSharedLibrary (and every other holder) lets go
    Pinned,    // until the process ends, whatever anyone closes
};

// Opens the library at `path` (a bare name goes through the loader's own
// search), all symbols bound at once and none made global. Null on failure,
// with loaderError() saying why.
void* openSharedLibrary(const std::string& path, LibraryLifetime lifetime);
// The library `path` names when the process has it loaded already (by that
// name, its soname, or, for a path, the same file), with a reference taken;
// null when it has not: nothing is loaded.
void* findLoadedSharedLibrary(const std::string& path);
// The address of `name` in `library`, or null.
void* sharedLibrarySymbol(void* library, const char* name);
// Gives back a reference from openSharedLibrary; null is ignored.
void closeSharedLibrary(void* library) noexcept;
// The loader's words for the last failure on this thread (may be empty).
std::string loaderError();

// The folder of the module (MEX file, test program) this code is linked
// into, ending in its separator; empty when the loader cannot say.
std::string thisModuleFolder();
// Keeps the module this code is linked into loaded until the process ends.
void pinThisModule() noexcept;
