#include "core/shared_library.h"

#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// Any function of this module: its address names the module to the loader.
void moduleAnchor() {}

}  // namespace

#if defined(_WIN32)

namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
    return result;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                        nullptr);
    return result;
}

HMODULE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleAnchor), &module);
    return module;
}

}  // namespace

void* openSharedLibrary(const std::string& path, LibraryLifetime lifetime) {
    const std::wstring widePath = wide(path);
    if (widePath.empty()) {
        return nullptr;
    }
    // A path with a folder: its own folder is searched for what it needs.
    const bool hasFolder = widePath.find_first_of(L"\\/") != std::wstring::npos;
    HMODULE library = LoadLibraryExW(widePath.c_str(), nullptr, hasFolder ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (library == nullptr) {
        return nullptr;
    }
    if (lifetime == LibraryLifetime::Pinned) {
        HMODULE pinned = nullptr;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, widePath.c_str(), &pinned)) {
            return nullptr;
        }
    }
    return reinterpret_cast<void*>(library);
}

void* findLoadedSharedLibrary(const std::string& path) {
    const std::wstring widePath = wide(path);
    HMODULE library = nullptr;
    if (widePath.empty() || !GetModuleHandleExW(0, widePath.c_str(), &library)) {
        return nullptr;
    }
    return reinterpret_cast<void*>(library);
}

void* sharedLibrarySymbol(void* library, const char* name) {
    if (library == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void closeSharedLibrary(void* library) noexcept {
    if (library != nullptr) {
        FreeLibrary(reinterpret_cast<HMODULE>(library));
    }
}

std::string loaderError() {
    const DWORD code = GetLastError();
    return code == 0 ? std::string() : "Windows error " + std::to_string(code);
}

std::string thisModuleFolder() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(thisModule(), path, static_cast<DWORD>(std::size(path)));
    if (length == 0 || length >= std::size(path)) {
        return {};
    }
    std::wstring folder(path, length);
    const std::wstring::size_type slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return {};
    }
    folder.erase(slash + 1);
    return utf8(folder);
}

void pinThisModule() noexcept {
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&moduleAnchor), &pinned);
}

#else

namespace {

std::string thisModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleAnchor), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

}  // namespace

void* openSharedLibrary(const std::string& path, LibraryLifetime lifetime) {
    if (path.empty()) {
        return nullptr;
    }
    // Pinned: marked so that no dlclose by anyone can unload it.
    const int flags = RTLD_NOW | RTLD_LOCAL | (lifetime == LibraryLifetime::Pinned ? RTLD_NODELETE : 0);
    return dlopen(path.c_str(), flags);
}

void* findLoadedSharedLibrary(const std::string& path) {
    return path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

void* sharedLibrarySymbol(void* library, const char* name) {
    return library == nullptr ? nullptr : dlsym(library, name);
}

void closeSharedLibrary(void* library) noexcept {
    if (library != nullptr) {
        dlclose(library);
    }
}

std::string loaderError() {
    // POSIX leaves dlerror's thread safety open; glibc and musl keep its
    // state per thread, and only MATLAB's thread loads.
    const char* text = dlerror();  // NOLINT(concurrency-mt-unsafe)
    return text == nullptr ? std::string() : std::string(text);
}

std::string thisModuleFolder() {
    std::string path = thisModulePath();
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {};
    }
    path.erase(slash + 1);
    return path;
}

void pinThisModule() noexcept {
    try {
        const std::string path = thisModulePath();
        if (!path.empty()) {
            // Takes a reference that is never given back, and marks the module
            // so that no dlclose unloads it.
            dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    } catch (...) {
        // Out of memory for the path: the module stays as it was.
    }
}

#endif
