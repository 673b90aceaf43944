#include "core/core_init.h"

#include <cstring>
#include <string>

#include "core/backend_identity.h"
#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "mex_api/mex_failure.h"
#include "mex_api/result_builders.h"

namespace {

// A text field of a fixed-width record, up to its NUL or the field's end.
template <std::size_t N>
std::string fixedText(const char (&field)[N]) {
    const void* nul = std::memchr(field, '\0', N);
    return std::string(field, nul != nullptr ? static_cast<const char*>(nul) - field : N);
}

}  // namespace

void ensureCoreInitialized() {
    GatewayState& state = gatewayState();
    if (state.coreInitialized) {
        return;
    }
    const InitStatus status = toInitStatus(sdkCall("vx_core_init", [] { return vx_core_init(); }));
    if (!initSucceeded(status)) {
        raiseInitStatus("vx_core_init failed with status ", status);
    }
    state.coreInitialized = true;
    if (!state.mexLocked) {
        mexLock();
        state.mexLocked = true;
    }
}

mxArray* handleInit(const mxArray*) {
    ensureCoreInitialized();
    const CoreVersion* version = vx_core_get_version();
    if (version == nullptr) {
        raiseError("vexora:mex:runtimeError", "vx_core_get_version returned null.");
    }
    const CoreVersion versionCopy = *version;
    CoreConfig config{};
    const SdkStatus status = toSdkStatus(vx_core_get_config(&config));
    if (status != SdkStatus::Ok) {
        raiseSdkStatus("vx_core_get_config failed with status ", status);
    }
    return makeResult({
        {"backend", makeText(kBackendName)},
        {"backend_variant", makeText(kBackendVariant)},
        {"config", configToStruct(config)},
        {"core_version", versionToStruct(versionCopy)},
        {"mode", makeText(kBackendMode)},
    });
}

mxArray* configToStruct(const CoreConfig& config) {
    return makeResult({
        {"log_buffer_size", makeCount(config.log_buffer_size)},
        {"log_path", makeText(fixedText(config.log_path))},
        {"log_level", makeNumber(config.log_level)},
        {"append_logs", makeFlag(config.append_logs != 0)},
        {"timestamps_enabled", makeFlag(config.timestamps_enabled != 0)},
        {"autoflush", makeFlag(config.autoflush != 0)},
        {"thread_ids_enabled", makeFlag(config.thread_ids_enabled != 0)},
        {"chunk_size", makeCount(config.chunk_size)},
        {"enable_logs", makeFlag(config.enable_logs != 0)},
        {"update_path", makeText(fixedText(config.update_path))},
        {"adapter_index", makeNumber(config.adapter_index)},
    });
}

mxArray* versionToStruct(const CoreVersion& version) {
    const std::string text =
        std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
    return makeResult({
        {"major", makeNumber(version.major)},
        {"minor", makeNumber(version.minor)},
        {"patch", makeNumber(version.patch)},
        {"text", makeText(text)},
    });
}
