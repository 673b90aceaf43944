// The one place the gateway meets the operating system's loader: finding the
// callback relay beside the MEX file, loading it for good, and pinning this
// module when there is none.
#include "core/sdk_callbacks.h"

#include <cstring>
#include <iterator>
#include <string>

#include "callback_relay/vx_callback_relay.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// The gateway's own functions, as the relay forwards to them.
constexpr VxRelayTargets kGatewayTargets{&onConnectResult, &onDeviceDisconnect, &onDeviceChunk};
constexpr SdkCallbacks kDirectCallbacks{&onConnectResult, &onDeviceDisconnect, &onDeviceChunk, 0};

struct RelayFunctions {
    vx_relay_attach_fn attach = nullptr;
    vx_relay_detach_fn detach = nullptr;
    vx_connect_callback connectResult = nullptr;
    vx_disconnect_callback disconnect = nullptr;
    vx_chunk_callback chunk = nullptr;
};

// Any function of this module: its address names the module to the loader.
void moduleAnchor() {}

#if defined(_WIN32)

HMODULE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleAnchor), &module);
    return module;
}

std::wstring relayPath() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(thisModule(), path, static_cast<DWORD>(std::size(path)));
    if (length == 0 || length >= std::size(path)) {
        return {};
    }
    std::wstring folder(path, length);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    const char* name = VX_RELAY_FILE_NAME;
    return folder + std::wstring(name, name + std::strlen(name));
}

template <typename Function>
Function symbol(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Loaded, then pinned: no FreeLibrary by anyone can unload it any more.
bool loadRelay(RelayFunctions& relay) {
    const std::wstring path = relayPath();
    if (path.empty()) {
        return false;
    }
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    HMODULE pinned = nullptr;
    if (library == nullptr || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, path.c_str(), &pinned)) {
        return false;
    }
    const auto version = symbol<vx_relay_abi_version_fn>(library, "vx_relay_abi_version");
    if (version == nullptr || version() != VX_RELAY_ABI_VERSION) {
        return false;
    }
    relay.attach = symbol<vx_relay_attach_fn>(library, "vx_relay_attach");
    relay.detach = symbol<vx_relay_detach_fn>(library, "vx_relay_detach");
    relay.connectResult = symbol<vx_connect_callback>(library, "vx_relay_connect_result");
    relay.disconnect = symbol<vx_disconnect_callback>(library, "vx_relay_disconnect");
    relay.chunk = symbol<vx_chunk_callback>(library, "vx_relay_chunk");
    return true;
}

void pinThisModule() {
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&moduleAnchor), &pinned);
}

#else

std::string thisModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleAnchor), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

std::string relayPath() {
    std::string path = thisModulePath();
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {};
    }
    path.erase(slash + 1);
    return path + VX_RELAY_FILE_NAME;
}

template <typename Function>
Function symbol(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

// Never closed, and marked so that no dlclose by anyone can unload it.
bool loadRelay(RelayFunctions& relay) {
    const std::string path = relayPath();
    if (path.empty()) {
        return false;
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        return false;
    }
    const auto version = symbol<vx_relay_abi_version_fn>(library, "vx_relay_abi_version");
    if (version == nullptr || version() != VX_RELAY_ABI_VERSION) {
        return false;
    }
    relay.attach = symbol<vx_relay_attach_fn>(library, "vx_relay_attach");
    relay.detach = symbol<vx_relay_detach_fn>(library, "vx_relay_detach");
    relay.connectResult = symbol<vx_connect_callback>(library, "vx_relay_connect_result");
    relay.disconnect = symbol<vx_disconnect_callback>(library, "vx_relay_disconnect");
    relay.chunk = symbol<vx_chunk_callback>(library, "vx_relay_chunk");
    return true;
}

void pinThisModule() {
    const std::string path = thisModulePath();
    if (!path.empty()) {
        // Takes a reference that is never given back, and marks the module
        // so that no dlclose unloads it.
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

#endif

bool complete(const RelayFunctions& relay) {
    return relay.attach != nullptr && relay.detach != nullptr && relay.connectResult != nullptr &&
           relay.disconnect != nullptr && relay.chunk != nullptr;
}

// MATLAB's thread only. Constant-initialised and trivially destructible, so
// it is there before and after every other static of the module.
struct CallbackSource {
    bool relayLoaded = false;  // tried once per load of the gateway
    RelayFunctions relay;
    SdkCallbacks current = kDirectCallbacks;
    bool resolved = false;
};
CallbackSource source;

// A backstop for a host that unloads the file without running the exit hook.
struct DetachAtUnload {
    ~DetachAtUnload() { releaseSdkCallbacks(); }
};
DetachAtUnload detachAtUnload;

}  // namespace

void* SdkCallbacks::userData(void* token) const {
    if (relayGeneration == 0) {
        return token;
    }
    return vx_relay_user_data(relayGeneration, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(token)));
}

const SdkCallbacks& sdkCallbacks() {
    if (source.resolved) {
        return source.current;
    }
    if (!source.relayLoaded) {
        source.relayLoaded = true;
        try {
            if (!loadRelay(source.relay) || !complete(source.relay)) {
                source.relay = RelayFunctions{};
            }
        } catch (...) {
            source.relay = RelayFunctions{};
        }
    }
    const std::uint32_t generation = complete(source.relay) ? source.relay.attach(&kGatewayTargets) : 0;
    if (generation != 0) {
        source.current = {source.relay.connectResult, source.relay.disconnect, source.relay.chunk, generation};
    } else {
        pinThisModule();
        source.current = kDirectCallbacks;
    }
    source.resolved = true;
    return source.current;
}

void releaseSdkCallbacks() noexcept {
    if (source.resolved && source.current.relayGeneration != 0) {
        source.relay.detach(source.current.relayGeneration);
    }
    source.current = kDirectCallbacks;
    source.resolved = false;
}
