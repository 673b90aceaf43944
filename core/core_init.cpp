#include "core/core_init.h"

#include <cstring>
#include <string>

#include "core/gateway_state.h"
#include "core/sdk_guard.h"
#include "core/sdk_status.h"
#include "core/backend_identity.h"
#include "gateway/matlab/mex_failure.h"
#include "gateway/matlab/result_builders.h"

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
    mxArray* result = makeResultStruct({"backend", "backend_variant", "config", "core_version", "mode"});
    mxSetField(result, 0, "backend", makeText(kBackendName));
    mxSetField(result, 0, "backend_variant", makeText(kBackendVariant));
    mxSetField(result, 0, "config", configToStruct(config));
    mxSetField(result, 0, "core_version", versionToStruct(versionCopy));
    mxSetField(result, 0, "mode", makeText(kBackendMode));
    return result;
}

mxArray* configToStruct(const CoreConfig& config) {
    mxArray* result = makeResultStruct({"log_buffer_size", "log_path", "log_level", "append_logs",
                                        "timestamps_enabled", "autoflush", "thread_ids_enabled", "chunk_size",
                                        "enable_logs", "update_path", "adapter_index"});
    mxSetField(result, 0, "log_buffer_size", makeCount(config.log_buffer_size));
    mxSetField(result, 0, "log_path", makeText(fixedText(config.log_path)));
    mxSetField(result, 0, "log_level", makeNumber(config.log_level));
    mxSetField(result, 0, "append_logs", makeFlag(config.append_logs != 0));
    mxSetField(result, 0, "timestamps_enabled", makeFlag(config.timestamps_enabled != 0));
    mxSetField(result, 0, "autoflush", makeFlag(config.autoflush != 0));
    mxSetField(result, 0, "thread_ids_enabled", makeFlag(config.thread_ids_enabled != 0));
    mxSetField(result, 0, "chunk_size", makeCount(config.chunk_size));
    mxSetField(result, 0, "enable_logs", makeFlag(config.enable_logs != 0));
    mxSetField(result, 0, "update_path", makeText(fixedText(config.update_path)));
    mxSetField(result, 0, "adapter_index", makeNumber(config.adapter_index));
    return result;
}

mxArray* versionToStruct(const CoreVersion& version) {
    mxArray* result = makeResultStruct({"major", "minor", "patch", "text"});
    mxSetField(result, 0, "major", makeNumber(version.major));
    mxSetField(result, 0, "minor", makeNumber(version.minor));
    mxSetField(result, 0, "patch", makeNumber(version.patch));
    mxSetField(result, 0, "text",
               makeText(std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                        std::to_string(version.patch)));
    return result;
}
