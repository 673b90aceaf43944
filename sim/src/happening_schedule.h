// The world's schedule: timed happenings (a lost link, a stall of the radio,
// bunched delivery, the battery falling, an electrode's contact changing, the
// device switching off), each applied at its time by the simulator's own
// threads, so that no timer is needed on the caller's side. Times count from
// the schedule's origin: the moment the first stream begins streaming after
// the schedule is set, on the host's steady clock, which the stream's clock
// is placed on (sample k at origin + k / host rate).
//
// The schedule's thread applies the rows that act on the world (link,
// battery, contact); the stream thread asks it before each packet what holds
// the radio (a stall, bunches) and which contacts are in force, and reports
// back the sample a contact change first reached.
//
// Locks: mutex_ is a leaf; it is never held while a row is applied (a lost
// link joins the stream thread, which asks here before every packet).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "electrode_contact.h"
#include "vxsim/control.h"

namespace vxsim::detail {

class HappeningSchedule {
public:
    using Clock = std::chrono::steady_clock;

    HappeningSchedule() = default;
    HappeningSchedule(const HappeningSchedule&) = delete;
    HappeningSchedule& operator=(const HappeningSchedule&) = delete;
    ~HappeningSchedule();

    // Replaces the rows (checked first: false with the reason, nothing
    // changed); the origin is set again by the next stream.
    bool set(const std::vector<Happening>& rows, std::string& error);
    // No rows, no origin, the thread ended (reset).
    void clear();
    std::vector<HappeningReport> report() const;
    std::optional<Clock::time_point> origin() const;

    // ---- for the stream thread ----
    // At each stream's origin; the first after set() starts the schedule's clock.
    void noteStreamOrigin(Clock::time_point origin);
    // A stall holds every arrival until this time (the past when none).
    Clock::time_point heldUntil() const;
    // Packets handed over together at `now` by a scheduled bunch, or 0 when none is in force.
    std::uint32_t bunchPacketsAt(Clock::time_point now) const;
    // Bumped by every contact change, with the moment of the newest: the
    // samples taken from then on carry it.
    struct ContactChange {
        std::uint64_t version = 0;
        Clock::time_point at{};
    };
    ContactChange contactChange() const;
    // The contacts in force since version `version`; the stream thread says at
    // which sample they first took effect, and when that sample was taken.
    void noteContactApplied(std::uint64_t version, double sample, Clock::time_point takenAt);

private:
    struct Row {
        HappeningReport report;
        std::uint64_t contactVersion = 0;  // the version this row's change made
    };

    void run();
    void apply(std::size_t index, Clock::time_point now);
    void finish(std::size_t index, Clock::time_point now, double sample, std::string detail);
    void stopThread();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Row> rows_;  // in time order
    std::size_t next_ = 0;   // the first row not yet applied
    std::optional<Clock::time_point> origin_;
    bool stop_ = false;
    Clock::time_point heldUntil_{};
    std::uint32_t bunchPackets_ = 0;
    Clock::time_point bunchUntil_{};
    std::uint64_t contactVersion_ = 0;
    Clock::time_point contactAt_{};
    std::thread thread_;
};

}  // namespace vxsim::detail
