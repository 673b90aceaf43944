// The control interface of vxsim/control.h, over the one simulated world.
#include "vxsim/control.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "call_journal.h"
#include "default_roster.h"
#include "property_table.h"
#include "world.h"

namespace vxsim {

using detail::journal;
using detail::world;

void reset() { world().reset(); }

std::vector<std::string> takeCalls() { return journal().take(); }

std::vector<std::string> peekCalls() { return journal().peek(); }

bool setFault(const std::string& function, const Fault& fault) {
    const auto id = detail::findSdkFunction(function);
    // False for a name that is not found, and also when the journal finds that the fault does not
    // fit the function. The test of id comes first because an empty optional must not be
    // dereferenced.
    return id && journal().setFault(*id, fault);
}

void clearFault(const std::string& function) {
    if (const auto id = detail::findSdkFunction(function)) {
        journal().clearFault(*id);
    }
}

void clearFaults() { journal().clearFaults(); }

bool set(const std::string& name, const Value& value) { return detail::setProperty(name, value); }

bool get(const std::string& name, Value& value) { return detail::getProperty(name, value); }

std::vector<std::string> propertyNames() { return detail::propertyList(); }

bool propertyWritable(const std::string& name) { return detail::propertyIsWritable(name); }

// Null when the world has no latest manager; otherwise the handle is derived from the manager's
// id.
VxEegManager* latestManager() {
    const auto manager = world().latest();
    return manager ? detail::handleOfManager(manager->id()) : nullptr;
}

void forceConnected(VxEegManager* manager, bool connected) {
    // A handle that finds no manager makes this a no-op, with nothing reported to the caller.
    if (const auto target = world().findQuietly(manager)) {
        target->forceConnected(connected);
    }
}

void forceStreaming(VxEegManager* manager, bool streaming) {
    if (const auto target = world().findQuietly(manager)) {
        target->forceStreaming(streaming);
    }
}

bool pushChunk(const std::vector<PushChannel>& channels, std::uint64_t samples_per_channel, VxEegManager* manager) {
    // `target` keeps the manager alive through a delivery that outlives its free.
    const auto target = world().findOrLatest(manager);
    if (!target) {
        return false;
    }
    // Delay and waiting mode come from one copy of the settings, so a change made during this push
    // affects later pushes only.
    const detail::DeliverySettings delivery = world().delivery();
    return target->push(channels, samples_per_channel, std::chrono::milliseconds(delivery.chunkDeliveryDelayMs),
                        delivery.pushWaits);
}

std::uint64_t chunksDelivered(VxEegManager* manager) {
    const auto target = world().findOrLatest(manager);
    // A chunk counts once its callback has returned or thrown, so one still running is not
    // included. Zero can also mean that no manager was found.
    return target ? target->chunkSlot().delivered() : 0;
}

std::vector<RosterDevice> roster() {
    detail::World& w = world();
    // The copy is made under the world's lock, so the caller may edit it freely; the world changes
    // only when it is passed to setRoster().
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.roster;
}

void setRoster(const std::vector<RosterDevice>& devices) {
    detail::World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.roster = devices;
}

RosterDevice modelDevice(std::uint8_t model) {
    // Both numbers differ per model: model 3 gives 0xA003 and 3900000003. The largest model, 255,
    // gives 0xA0FF, which still fits 16 bits.
    return detail::deviceOfModel(model, static_cast<std::uint16_t>(0xA000 + model), 3900000000ULL + model);
}

bool dropConnection(VxEegManager* manager) {
    const auto target = world().findOrLatest(manager);
    // The drop is given the same timer that waitForCallbacks() and pendingCallbacks() query.
    return target && target->drop(world().timer);
}

bool waitForCallbacks(int timeout_ms) {
    // A negative timeout is treated as zero.
    return world().timer.waitForCallbacks(std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms));
}

std::uint64_t pendingCallbacks() { return world().timer.pendingCallbacks(); }

SampleTime sampleHostTime(double sample, VxEegManager* manager) {
    SampleTime time;
    const auto target = world().findOrLatest(manager);
    const auto clock = target ? target->sampleClock() : std::nullopt;
    // Without a manager or a sample clock, or for a NaN or infinite sample, both times are NaN, so
    // a caller that ignores `known` cannot take them for real times.
    if (!clock || !std::isfinite(sample)) {
        time.steady_s = time.system_s = std::numeric_limits<double>::quiet_NaN();
        return time;
    }
    // Sample 500 at a host rate of 250 Hz lies 2 s after the origin. Fractional and negative
    // samples work too, the latter giving times before it. Adding one offset to both origins keeps
    // the two clocks' results consistent.
    const double sinceOrigin = sample / clock->hostRateHz;
    time.known = true;
    time.steady_s = std::chrono::duration<double>(clock->origin.time_since_epoch()).count() + sinceOrigin;
    time.system_s = clock->originSystemSeconds + sinceOrigin;
    return time;
}

bool setSchedule(const std::vector<Happening>& rows, std::string& error) { return world().schedule.set(rows, error); }

std::vector<HappeningReport> scheduleReport() { return world().schedule.report(); }

double scheduleOrigin() {
    const auto origin = world().schedule.origin();
    return origin ? std::chrono::duration<double>(origin->time_since_epoch()).count()
                  : std::numeric_limits<double>::quiet_NaN();
}

std::vector<StreamTruth> streamHistory() { return world().streamHistory(); }

std::vector<std::string> sdkFunctionNames() {
    std::vector<std::string> names;
    // Relies on the function ids running from 0 to kSdkFunctionCount - 1 without gaps; the names
    // come out in id order.
    for (std::size_t i = 0; i < detail::kSdkFunctionCount; ++i) {
        names.emplace_back(detail::sdkFunctionInfo(static_cast<detail::SdkFunction>(i)).name);
    }
    return names;
}

}  // namespace vxsim
