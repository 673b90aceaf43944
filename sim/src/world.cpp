#include "world.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "call_journal.h"
#include "default_roster.h"
#include "device_records.h"
#include "truth_log.h"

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
    schedule.clear();  // first: its thread reaches the managers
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
    schedule.clear();  // first: its thread reaches the managers
    joinPushes();      // a delivery pushChunk did not wait for, whatever its manager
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
        absentUntil.clear();
    }
    // Outside the lock: a stream thread may need it to finish its packet.
    // Reset waits for every delivery in flight, whatever removals do.
    for (auto& entry : ending) {
        entry.second->shutdown(true);
    }
    ending.clear();
    {
        std::lock_guard<std::mutex> lock(mutex);
        streams.clear();  // after the streams' threads have ended
    }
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

std::size_t World::noteStreamBegan(std::uint64_t manager, std::chrono::steady_clock::time_point origin,
                                   double originUnixSeconds, double hostRateHz, std::int32_t rateHz) {
    StreamTruth truth;
    truth.manager = manager;
    truth.origin_clock_s = std::chrono::duration<double>(origin.time_since_epoch()).count();
    truth.origin_unix_s = originUnixSeconds;
    truth.host_rate_hz = hostRateHz;
    truth.rate_hz = rateHz;
    truth.end_clock_s = std::numeric_limits<double>::quiet_NaN();
    std::size_t index = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        index = streams.size();
        streams.push_back(truth);
    }
    char line[160];
    std::snprintf(line, sizeof line, "stream %zu %llu %.6f %.6f %.9f %d", index + 1,
                  static_cast<unsigned long long>(manager), truth.origin_clock_s, originUnixSeconds, hostRateHz,
                  static_cast<int>(rateHz));
    truthLine(line);
    return index;
}

void World::noteSamplesDelivered(std::size_t stream, std::uint64_t samples) {
    std::lock_guard<std::mutex> lock(mutex);
    if (stream < streams.size()) {
        streams[stream].samples_delivered += samples;
    }
}

void World::noteStreamEnded(std::size_t stream) {
    StreamTruth truth;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stream >= streams.size()) {
            return;
        }
        streams[stream].end_clock_s = steadySecondsNow();
        truth = streams[stream];
    }
    char line[120];
    std::snprintf(line, sizeof line, "stream_end %zu %.6f %llu", stream + 1, truth.end_clock_s,
                  static_cast<unsigned long long>(truth.samples_delivered));
    truthLine(line);
}

std::vector<StreamTruth> World::streamHistory() {
    std::lock_guard<std::mutex> lock(mutex);
    return streams;
}

std::vector<Contact> World::contacts() {
    std::lock_guard<std::mutex> lock(mutex);
    return settings.signal.contacts;
}

bool World::absentLocked(const std::string& name) const {
    const auto found = absentUntil.find(name);
    return found != absentUntil.end() && std::chrono::steady_clock::now() < found->second;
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
        if (absentLocked(device.name)) {
            continue;  // out of range: a lost link not yet back
        }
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
