// Loading and unloading a shared library, over dlopen or LoadLibrary.
#pragma once

#include <string>

namespace standin::detail {

// Null on failure, with the reason in `error`.
void* openLibrary(const std::string& path, std::string& error);
void* findSymbol(void* library, const char* name);
void closeLibrary(void* library);
// Whether the library at `path` is still mapped into the process.
bool libraryResident(const std::string& path);

}  // namespace standin::detail
