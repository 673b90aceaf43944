#include "app/headset_link.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "core/core_init.h"
#include "core/gateway_failure.h"
#include "core/gateway_state.h"
#include "core/scan.h"
#include "device/channel_settings.h"
#include "device/connect.h"
#include "device/device_info.h"
#include "device/disconnect.h"
#include "device/sample_rate.h"
#include "stream/stream_control.h"

namespace {

// The program reads no chunk itself (the outlets' thread takes them from
// the stream tap): the chunk queue keeps only the newest.
constexpr std::int32_t kQueueChunks = 1;

// The electrode a --channels item names: its site (any letter case) or its
// number from 1; -1 for none.
long electrodeOf(const std::string& item, const DeviceInfo& info, std::size_t count) {
    char* end = nullptr;
    const long number = std::strtol(item.c_str(), &end, 10);
    if (end != nullptr && *end == '\0' && number >= 1 && static_cast<std::size_t>(number) <= count) {
        return number - 1;
    }
    for (std::size_t electrode = 0; electrode < count; ++electrode) {
        const std::string site = electrodeSite(info, electrode);
        bool same = site.size() == item.size();
        for (std::size_t k = 0; same && k < site.size(); ++k) {
            same =
                std::tolower(static_cast<unsigned char>(site[k])) == std::tolower(static_cast<unsigned char>(item[k]));
        }
        if (same) {
            return static_cast<long>(electrode);
        }
    }
    return -1;
}

}  // namespace

HeadsetLink::HeadsetLink(const HeadsetChoices& choices) : choices_(choices) {
    const std::vector<ScannedDevice> found = scanDevices();
    if (found.empty()) {
        throw std::runtime_error("No headset is in range.");
    }
    description_.deviceName = found.front().name;
    if (!choices_.device.empty()) {
        description_.deviceName.clear();
        for (const ScannedDevice& device : found) {
            if (device.name == choices_.device || device.macAddress == choices_.device) {
                description_.deviceName = device.name;
            }
        }
        if (description_.deviceName.empty()) {
            throw std::runtime_error("No headset named " + choices_.device + " is in range.");
        }
    }
    const ConnectResult link = connectDevice({description_.deviceName});
    if (!link.connected || !link.deviceInfo || !link.deviceFeatures) {
        throw std::runtime_error("Could not connect to " + description_.deviceName + ": " + link.report.message);
    }
    description_.info = *link.deviceInfo;
    description_.features = *link.deviceFeatures;
    description_.enabled.assign(description_.features.electrodeCount, choices_.channels.empty());
    for (const std::string& item : choices_.channels) {
        const long electrode = electrodeOf(item, description_.info, description_.enabled.size());
        if (electrode < 0) {
            throw std::runtime_error("The headset " + description_.deviceName + " has no electrode '" + item + "'.");
        }
        description_.enabled[static_cast<std::size_t>(electrode)] = true;
    }
    configure();
    description_.rateHz = choices_.rateHz;
}

HeadsetLink::~HeadsetLink() {
    try {
        if (isStreaming()) {
            stopStream();
        }
        disconnectDevice();
        closeCore();
    } catch (...) {
        // The headset is let go of as the process ends anyway.
    }
}

void HeadsetLink::configure() {
    setSampleRate(choices_.rateHz);
    // A connect enables every electrode: only the others are switched off.
    for (std::size_t electrode = 0; electrode < description_.enabled.size(); ++electrode) {
        if (!description_.enabled[electrode]) {
            setChannelEnabled(static_cast<std::int32_t>(electrode), false);
        }
    }
}

void HeadsetLink::start() { startStream(StreamStartOptions{kQueueChunks}); }

bool HeadsetLink::connected() const { return isConnected(); }

bool HeadsetLink::restore(const std::atomic<bool>& stop) {
    const double waits[] = {0, 0.25, 0.5, 1, 2};
    for (std::size_t attempt = 0; !stop.load(); ++attempt) {
        const double wait = attempt < std::size(waits) ? waits[attempt] : 4.0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
        while (!stop.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (stop.load()) {
            break;
        }
        try {
            if (!connectDevice({description_.deviceName}).connected) {
                continue;
            }
            configure();
            start();
            return true;
        } catch (const GatewayFailure&) {
            // Tried again after the next wait.
        }
    }
    return false;
}

std::int32_t HeadsetLink::batteryLevel() const {
    try {
        return batteryInfo().level;
    } catch (const GatewayFailure&) {
        return -1;
    }
}
