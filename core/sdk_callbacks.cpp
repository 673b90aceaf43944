// Which callbacks the SDK is handed: the callback relay's, found beside the
// MEX file and loaded for good (through core/shared_library.h), or, when
// there is none, the gateway's own with this module pinned.
#include "core/sdk_callbacks.h"

#include <string>

#include "callback_relay/vx_callback_relay.h"
#include "core/shared_library.h"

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

template <typename Function>
Function symbol(void* library, const char* name) {
    return reinterpret_cast<Function>(sharedLibrarySymbol(library, name));
}

// Loaded for good: pinned, so that nothing anyone closes can unload it.
bool loadRelay(RelayFunctions& relay) {
    const std::string folder = thisModuleFolder();
    if (folder.empty()) {
        return false;
    }
    void* library = openSharedLibrary(folder + VX_RELAY_FILE_NAME, LibraryLifetime::Pinned);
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
