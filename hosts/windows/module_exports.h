// What MATLAB looks up in a .mexw64 before it calls it, read with
// LoadLibrary and GetProcAddress as MATLAB does.
#pragma once

#include <cstdint>
#include <string>

namespace smoke {

struct ModuleExports {
    std::string loadError;  // empty when the file loaded
    bool hasMexFunction = false;
    bool hasVersionQuery = false;
    // What mexfilerequiredapiversion stored (0 when it is missing).
    std::uint32_t builtRelease = 0;
    std::uint32_t targetApiVersion = 0;
};

// Loads the file, reads its two entry points, asks the version query and
// unloads the file again.
ModuleExports readModuleExports(const std::string& path);

// The full Windows path of `path` (backslashes), so the module is loaded and
// later looked up under one name.
std::string fullPath(const std::string& path);

}  // namespace smoke
