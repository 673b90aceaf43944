// The one simulated world of the process: the core's state, the settings
// that tests change through properties, the roster, the live managers and
// the SDK timer thread. The SDK's exports, the control interface and the
// stream threads all reach it through world().
//
// Lock order: World::mutex is taken before a manager's lock, never after it;
// no code holds it across a callback, a join or a sleep.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "happening_schedule.h"
#include "sdk_timer.h"
#include "sim_manager.h"
#include "sim_settings.h"
#include "vxcore.h"
#include "vxsim/control.h"

namespace vxsim::detail {

struct World {
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Back to the default world: every manager ended and forgotten, pending
    // timer events dropped, settings and roster restored, core closed.
    void reset();

    // From the stream threads: the battery drains while a device streams.
    void noteStreamingTime(double seconds);

    // Push deliveries that pushChunk did not wait for (push_waits 0): reset
    // and the end of the process wait for them.
    void adoptPush(std::thread delivery);
    void joinPushes();

    // From the stream threads: each stream's truth, kept for streamHistory().
    // Began returns the stream's index there.
    std::size_t noteStreamBegan(std::uint64_t manager, std::chrono::steady_clock::time_point origin,
                                double originUnixSeconds, double hostRateHz, std::int32_t rateHz);
    void noteSamplesDelivered(std::size_t stream, std::uint64_t samples);
    void noteStreamEnded(std::size_t stream);
    std::vector<StreamTruth> streamHistory();
    // What the schedule's contact changes have made of the contacts.
    std::vector<Contact> contacts();

    // From every chunk delivery once its callback has returned, on any thread.
    void noteChunkDelivered() { chunksDeliveredTotal.fetch_add(1, std::memory_order_relaxed); }
    DeliverySettings delivery();

    // A new manager acting as the first device in range; its handle.
    VxEegManager* createManager();
    // Takes the manager out of the registry; the caller ends it. For
    // vx_eeg_manager_free: a stale handle is counted as find() counts it.
    std::shared_ptr<SimManager> releaseManager(VxEegManager* handle);

    // For the SDK's exports: the live manager behind a handle, or null. A
    // handle that was issued but is no longer live is counted in
    // staleHandleCalls: the maker's SDK would touch freed memory there.
    std::shared_ptr<SimManager> find(VxEegManager* handle);
    // For the control interface: as find(), but nothing is counted.
    std::shared_ptr<SimManager> findQuietly(VxEegManager* handle);
    // The newest live manager, or null.
    std::shared_ptr<SimManager> latest();
    // `handle`'s manager (found quietly), or the newest when `handle` is null.
    std::shared_ptr<SimManager> findOrLatest(VxEegManager* handle);
    std::shared_ptr<SimManager> latestLocked() const;

    // The device in range called `name` (its name exactly, or its MAC
    // address in any letter case), or nothing.
    std::optional<RosterDevice> deviceInRangeLocked(const char* name) const;
    // Whether the device called `name` is out of range (a lost link not yet
    // back, a device switched off).
    bool absentLocked(const std::string& name) const;
    // What a manager acts as before it connects: the first device in range.
    RosterDevice defaultDeviceLocked() const;
    // Sends changed device overrides to every live manager.
    void publishOverridesLocked();
    // A handle that found no live manager: counted when it was once issued.
    void noteMissingLocked(std::uint64_t id);

    using ManagerMap = std::map<std::uint64_t, std::shared_ptr<SimManager>>;
    // The registry entry behind `handle`, or end(), as find() counts it.
    ManagerMap::iterator liveEntryLocked(VxEegManager* handle);

    std::mutex mutex;  // guards every field below except the counters and timer
    bool coreOpen = false;
    Settings settings;
    std::vector<RosterDevice> roster;
    CoreVersion version{};               // the record vx_core_get_version hands out
    std::deque<std::string> scanTexts;   // the texts of the last scan listing
    std::vector<ScanEntry> scanEntries;  // valid until the next scan, close or reset
    ManagerMap managers;                 // by id, oldest first
    std::uint64_t nextManagerId = 1;     // never reused, so a stale handle finds nothing
    // Devices out of range until then, by name (the schedule's lost links).
    std::map<std::string, std::chrono::steady_clock::time_point> absentUntil;
    std::vector<StreamTruth> streams;  // every stream since the last reset

    // Atomic, so any thread counts and reads them without the lock; reset zeroes them.
    std::atomic<std::uint64_t> staleHandleCalls{0};
    std::atomic<std::uint64_t> chunksDeliveredTotal{0};

    SdkTimer timer;  // thread-safe on its own

    std::mutex pushMutex;  // guards pushes only
    std::vector<std::thread> pushes;

    HappeningSchedule schedule;  // thread-safe on its own; its thread is ended first
};

World& world();

// Handles are numbers dressed as pointers: never dereferenced, never reused.
VxEegManager* handleOfManager(std::uint64_t id);

}  // namespace vxsim::detail
