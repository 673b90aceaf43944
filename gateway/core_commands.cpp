#include "gateway/core_commands.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/core_init.h"
#include "core/gateway_state.h"
#include "core/scan.h"
#include "gateway/backend_identity.h"
#include "mex_api/result_builders.h"

namespace {

// A text field of a fixed-width record, up to its NUL or the field's end.
template <std::size_t N>
std::string fixedText(const char (&field)[N]) {
    const void* nul = std::memchr(field, '\0', N);
    return std::string(field, nul != nullptr ? static_cast<const char*>(nul) - field : N);
}

}  // namespace

void ensureCoreInitializedAndLocked() {
    GatewayState& state = gatewayState();
    const bool wasInitialized = state.coreInitialized;
    ensureCoreInitialized();
    if (!wasInitialized && !state.mexLocked) {
        mexLock();
        state.mexLocked = true;
    }
}

mxArray* handleInit(const mxArray*) {
    ensureCoreInitializedAndLocked();
    const CoreDescription core = describeCore();
    return makeResult({
        {"backend", makeText(kBackendName)},
        {"backend_variant", makeText(kBackendVariant)},
        {"config", configToStruct(core.config)},
        {"core_version", versionToStruct(core.version)},
        {"mode", makeText(kBackendMode)},
    });
}

mxArray* handleScan(const mxArray*) {
    const std::vector<ScannedDevice> found = scanDevices();
    mxArray* devices = makeStructColumn(
        found.size(), {
                          {"name", [&found](std::size_t i) { return makeText(found[i].name); }},
                          {"mac_address", [&found](std::size_t i) { return makeText(found[i].macAddress); }},
                      });
    return makeResult({{"devices", devices}});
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
