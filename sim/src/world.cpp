#include "world.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "call_journal.h"
#include "default_roster.h"
#include "device_records.h"

namespace vxsim::detail {
namespace {

constexpr std::uintptr_t kHandleBase = 0x51A00000;
constexpr std::uintptr_t kHandleStride = 0x40;

std::uint64_t idOfHandle(VxEegManager* handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value < kHandleBase || (value - kHandleBase) % kHandleStride != 0) {
        return 0;
    }
    return (value - kHandleBase) / kHandleStride;
}

CoreVersion versionOf(const CoreSettings& core) {
    return CoreVersion{core.version[0], core.version[1], core.version[2]};
}

}  // namespace

VxEegManager* handleOfManager(std::uint64_t id) {
    return reinterpret_cast<VxEegManager*>(kHandleBase + static_cast<std::uintptr_t>(id) * kHandleStride);
}

World::World() : roster(defaultRoster()), version(versionOf(settings.core)) {
    // The journal is made first so that it is destroyed last: stream threads
    // that ~World() joins may still log the calls of their callbacks.
    (void)journal();
}

World::~World() {
    joinPushes();
    timer.cancelAll();
    ManagerMap ending;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ending.swap(managers);
    }
    for (auto& entry : ending) {
        entry.second->shutdown(true);
    }
}

void World::adoptPush(std::thread delivery) {
    std::lock_guard<std::mutex> lock(pushMutex);
    pushes.push_back(std::move(delivery));
}

void World::joinPushes() {
    std::vector<std::thread> ending;
    {
        std::lock_guard<std::mutex> lock(pushMutex);
        ending.swap(pushes);
    }
    for (std::thread& delivery : ending) {
        delivery.join();
    }
}

void World::reset() {
    joinPushes();  // a delivery pushChunk did not wait for, whatever its manager
    timer.cancelAll();
    ManagerMap ending;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ending.swap(managers);
        coreOpen = false;
        settings = Settings{};
        roster = defaultRoster();
        version = versionOf(settings.core);
        scanEntries.clear();
        scanTexts.clear();
    }
    // Outside the lock: a stream thread may need it to finish its packet.
    // Reset waits for every delivery in flight, whatever removals do.
    for (auto& entry : ending) {
        entry.second->shutdown(true);
    }
    ending.clear();
    timer.cancelAll();  // anything the ending managers scheduled
    // Last: calls that the ended callbacks made meanwhile are not counted.
    staleHandleCalls = 0;
    chunksDeliveredTotal = 0;
    journal().clearFaults();
    journal().clearLog();
}

void World::noteStreamingTime(double seconds) {
    std::lock_guard<std::mutex> lock(mutex);
    BatterySettings& battery = settings.battery;
    if (battery.chargerConnected == 0) {
        battery.level = std::max(0.0, battery.level - seconds * battery.drainPercentPerHour / 3600.0);
    }
}

VxEegManager* World::createManager() {
    std::lock_guard<std::mutex> lock(mutex);
    const std::uint64_t id = nextManagerId++;
    managers.emplace(id, std::make_shared<SimManager>(id, defaultDeviceLocked(), settings.device));
    return handleOfManager(id);
}

DeliverySettings World::delivery() {
    std::lock_guard<std::mutex> lock(mutex);
    return settings.delivery;
}

std::shared_ptr<SimManager> World::releaseManager(VxEegManager* handle) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = liveEntryLocked(handle);
    if (found == managers.end()) {
        return nullptr;
    }
    std::shared_ptr<SimManager> manager = std::move(found->second);
    managers.erase(found);
    return manager;
}

std::shared_ptr<SimManager> World::find(VxEegManager* handle) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = liveEntryLocked(handle);
    return found != managers.end() ? found->second : nullptr;
}

World::ManagerMap::iterator World::liveEntryLocked(VxEegManager* handle) {
    const std::uint64_t id = idOfHandle(handle);
    const auto found = managers.find(id);
    if (found == managers.end()) {
        noteMissingLocked(id);
    }
    return found;
}

std::shared_ptr<SimManager> World::findQuietly(VxEegManager* handle) {
    const std::uint64_t id = idOfHandle(handle);
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = managers.find(id);
    return found != managers.end() ? found->second : nullptr;
}

void World::noteMissingLocked(std::uint64_t id) {
    // Null and never-issued handles are plain wrong values, not stale ones.
    if (id != 0 && id < nextManagerId) {
        staleHandleCalls.fetch_add(1, std::memory_order_relaxed);
    }
}

std::shared_ptr<SimManager> World::latestLocked() const {
    return managers.empty() ? nullptr : managers.rbegin()->second;
}

std::shared_ptr<SimManager> World::latest() {
    std::lock_guard<std::mutex> lock(mutex);
    return latestLocked();
}

std::shared_ptr<SimManager> World::findOrLatest(VxEegManager* handle) {
    return handle == nullptr ? latest() : findQuietly(handle);
}

std::optional<RosterDevice> World::deviceInRangeLocked(const char* name) const {
    const std::string wanted(name);
    const auto sameMac = [&wanted](const std::string& mac) {
        return mac.size() == wanted.size() && std::equal(mac.begin(), mac.end(), wanted.begin(), [](char a, char b) {
                   return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
               });
    };
    for (const RosterDevice& device : roster) {
        if ((!device.null_name && device.name == wanted) || (!device.null_mac_address && sameMac(device.mac_address))) {
            return device;
        }
    }
    return std::nullopt;
}

RosterDevice World::defaultDeviceLocked() const {
    return roster.empty() ? deviceOfModel(3, 0x0001, 1) : roster.front();
}

void World::publishOverridesLocked() {
    for (auto& entry : managers) {
        entry.second->setOverrides(settings.device);
    }
}

World& world() {
    static World instance;
    return instance;
}

}  // namespace vxsim::detail
