#include "core_services.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "world.h"

namespace vxsim::detail {
namespace {

void copyText(char (&field)[200], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

}  // namespace

vx_init_status openCore() {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.coreOpen) {
        return 7;  // VX_INIT_WARNING_ALREADY_INITIALIZED
    }
    w.coreOpen = true;
    return 0;
}

void closeCore() {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.coreOpen = false;
    w.scanEntries.clear();
    w.scanTexts.clear();
}

bool coreIsOpen() {
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.coreOpen;
}

const CoreVersion* coreVersion() { return &world().version; }

vx_status readCoreConfig(CoreConfig* config) {
    if (config == nullptr) {
        return kStatusWrongValue;
    }
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.coreOpen) {
        return kStatusCoreNotInitialized;
    }
    const CoreSettings& core = w.settings.core;
    std::memset(config, 0, sizeof *config);
    config->log_buffer_size = core.logBufferSize;
    copyText(config->log_path, core.logPath);
    config->log_level = core.logLevel;
    config->append_logs = core.appendLogs;
    config->timestamps_enabled = core.timestampsEnabled;
    config->autoflush = core.autoflush;
    config->thread_ids_enabled = core.threadIdsEnabled;
    config->chunk_size = core.chunkSize;
    config->enable_logs = core.enableLogs;
    copyText(config->update_path, core.updatePath);
    config->adapter_index = core.adapterIndex;
    return kStatusOk;
}

vx_status scanDevices(const ScanEntry** list, std::uint64_t* count) {
    if (list == nullptr || count == nullptr) {
        return kStatusWrongValue;
    }
    World& w = world();
    int scanMs = 0;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (!w.coreOpen) {
            return kStatusCoreNotInitialized;
        }
        scanMs = w.settings.core.scanDurationMs;
    }
    if (scanMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(scanMs));  // the radio's scan window
    }
    std::lock_guard<std::mutex> lock(w.mutex);
    w.scanEntries.clear();
    w.scanTexts.clear();
    for (const RosterDevice& device : w.roster) {
        if (w.absentLocked(device.name)) {
            continue;  // out of range (the schedule's lost link or switched off)
        }
        const char* name = nullptr;
        const char* mac = nullptr;
        if (!device.null_name) {
            name = w.scanTexts.emplace_back(device.name).c_str();
        }
        if (!device.null_mac_address) {
            mac = w.scanTexts.emplace_back(device.mac_address).c_str();
        }
        w.scanEntries.push_back(ScanEntry{name, mac});
    }
    *list = w.scanEntries.empty() ? nullptr : w.scanEntries.data();
    *count = w.scanEntries.size();
    return w.scanEntries.empty() ? kStatusNoDevicesFound : kStatusOk;
}

}  // namespace vxsim::detail
