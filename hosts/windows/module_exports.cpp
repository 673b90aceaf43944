/*
 * Loads a DLL just long enough to look up its entry points, and expands paths to their full form.
 * When the load fails, only loadError is set and the other results keep their defaults.
 */
#include "module_exports.h"

#include <windows.h>

#include <vector>

namespace smoke {

ModuleExports readModuleExports(const std::string& path) {
    ModuleExports exports;
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        exports.loadError = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return exports;
    }
    exports.hasMexFunction = GetProcAddress(library, "mexFunction") != nullptr;
    using VersionQuery = void (*)(std::uint32_t*, std::uint32_t*);
    auto query =
        reinterpret_cast<VersionQuery>(reinterpret_cast<void*>(GetProcAddress(library, "mexfilerequiredapiversion")));
    exports.hasVersionQuery = query != nullptr;
    if (query != nullptr) query(&exports.builtRelease, &exports.targetApiVersion);
    FreeLibrary(library);
    return exports;
}

std::string fullPath(const std::string& path) {
    // With a size of 0 the call returns the space needed including the terminator; the second call
    // returns the length without it. An 8-character path gives 9, then 8.
    const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::vector<char> buffer(needed);
    const DWORD written = GetFullPathNameA(path.c_str(), needed, buffer.data(), nullptr);
    if (written == 0 || written >= needed) return path;
    return std::string(buffer.data(), written);
}

}  // namespace smoke
