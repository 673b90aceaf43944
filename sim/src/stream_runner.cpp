#include "stream_runner.h"

#include <algorithm>
#include <cmath>

#include "happening_schedule.h"
#include "link_timing.h"
#include "packet_builder.h"
#include "sim_manager.h"
#include "world.h"

namespace vxsim::detail {
namespace {

// Battery drain is booked in steps rather than per packet.
constexpr double kBatteryBookingSeconds = 0.5;
// How long before its arrival a packet is built: its build time, with room.
constexpr std::chrono::milliseconds kBuildLead{2};

}  // namespace

StreamRunner::~StreamRunner() { terminate(); }

bool StreamRunner::active() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

bool StreamRunner::streaming() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return streaming_;
}

std::int32_t StreamRunner::streamingRateHz() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return streaming_ ? rateHz_ : 0;
}

std::optional<StreamRunner::SampleClock> StreamRunner::sampleClock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sampleClock_;
}

void StreamRunner::start(std::shared_ptr<SimManager> manager, StreamPlan plan) {
    std::thread ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended = std::move(thread_);
    }
    if (ended.joinable()) {
        // Its stream is over (the caller checked !active()); a stream thread
        // restarting its own stream from a callback cannot join itself.
        if (ended.get_id() == std::this_thread::get_id()) {
            ended.detach();
        } else {
            ended.join();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = true;
    // Without a start delay the device streams from the start call on, not
    // from whenever the new thread first runs.
    streaming_ = plan.starts && plan.startDelay.count() <= 0;
    rateHz_ = plan.rateHz;
    terminate_ = false;
    stopAt_.reset();
    sampleClock_.reset();
    thread_ = std::thread([this, keep = std::move(manager), plan = std::move(plan)]() mutable {
        run(*keep, plan);
        // Last: this may release the last reference and destroy the runner itself.
        keep.reset();
    });
}

void StreamRunner::requestStop(std::chrono::milliseconds delay) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!active_) {
            return;
        }
        const Clock::time_point at = Clock::now() + delay;
        stopAt_ = stopAt_ ? std::min(*stopAt_, at) : at;
    }
    wake_.notify_all();
}

void StreamRunner::cancelStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopAt_.reset();
}

void StreamRunner::terminate() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        terminate_ = true;
        thread = std::move(thread_);
    }
    wake_.notify_all();
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

bool StreamRunner::sleepUntil(Clock::time_point due) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (terminate_) {
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (stopAt_ && now >= *stopAt_) {
            return false;
        }
        if (now >= due) {
            return true;
        }
        // A copy: std::min would hand wait_until a reference into stopAt_, which may change meanwhile.
        const Clock::time_point wakeAt = stopAt_ ? std::min(due, *stopAt_) : due;
        wake_.wait_until(lock, wakeAt);
    }
}

void StreamRunner::run(SimManager& manager, const StreamPlan& plan) {
    const Clock::time_point requested = Clock::now();
    bool live = sleepUntil(requested + plan.startDelay);
    if (live && !plan.starts) {
        // A device that accepted the start but never streams: it waits for the end.
        (void)sleepUntil(requested + std::chrono::hours(24 * 365));
        live = false;
    }
    if (live) {
        PacketBuilder builder(plan);
        const std::uint64_t perPacket = builder.samplesPerPacket();
        LinkSchedule schedule(plan.timing, plan.rateHz, builder.samplesPerPacket());
        const Clock::time_point start = Clock::now();
        const double systemNow =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            streaming_ = true;
            sampleClock_ = SampleClock{start, systemNow, schedule.hostRateHz()};
        }
        HappeningSchedule& happenings = world().schedule;
        happenings.noteStreamOrigin(start);
        const std::size_t truth =
            world().noteStreamBegan(manager.id(), start, systemNow, schedule.hostRateHz(), plan.rateHz);
        // The schedule's contact changes: the one this stream has taken, and
        // one waiting for the first packet taken after its moment.
        std::uint64_t contactVersion = 0;
        HappeningSchedule::ContactChange pendingContact;
        double pendingFrom = 0.0;
        Clock::time_point lastArrival = start;
        bool flowing = true;
        double unbookedSeconds = 0.0;
        for (std::uint64_t packet = 0; flowing; ++packet) {
            // Late packets only wait longer; a stop or terminate still wakes the sleep at once.
            // The packet is built just before its time, so that the callback is
            // called at the moment the link's schedule says, not a build later.
            Clock::time_point arrival = start + schedule.nextArrival(packet);
            // A scheduled bunch hands the packets over together, when the last of them is complete.
            if (const std::uint64_t bunch = happenings.bunchPacketsAt(arrival); bunch > 1) {
                const std::uint64_t lastOfBunch = (packet / bunch) * bunch + bunch - 1;
                arrival = std::max(arrival, start + schedule.dueTime(lastOfBunch) + plan.timing.latency);
            }
            arrival = std::max(arrival, lastArrival);
            if (!sleepUntil(arrival - kBuildLead)) {
                break;
            }
            if (const HappeningSchedule::ContactChange change = happenings.contactChange();
                change.version != contactVersion && change.version != pendingContact.version) {
                pendingContact = change;
                pendingFrom =
                    std::ceil(std::chrono::duration<double>(change.at - start).count() * schedule.hostRateHz());
            }
            if (pendingContact.version != contactVersion && static_cast<double>(builder.nextSample()) >= pendingFrom) {
                builder.setContacts(world().contacts());
                const std::uint64_t first = builder.nextSample();
                happenings.noteContactApplied(pendingContact.version, static_cast<double>(first),
                                              start + schedule.sampleTime(first));
                contactVersion = pendingContact.version;
            }
            const StreamSnapshot snapshot = manager.streamSnapshot();
            const void* const* channels = builder.build(snapshot);
            if (!sleepUntil(arrival)) {
                break;
            }
            // A scheduled stall holds the radio: this packet and those behind it wait for its end.
            for (Clock::time_point held = happenings.heldUntil(); flowing && held > Clock::now();
                 held = happenings.heldUntil()) {
                flowing = sleepUntil(held);
            }
            if (!flowing) {
                break;
            }
            lastArrival = std::max(arrival, Clock::now());
            const std::chrono::milliseconds delay(world().delivery().chunkDeliveryDelayMs);
            manager.chunkSlot().deliver(snapshot.layout, channels, perPacket, delay);
            world().noteSamplesDelivered(truth, perPacket);

            unbookedSeconds += static_cast<double>(perPacket) / plan.rateHz;
            if (unbookedSeconds >= kBatteryBookingSeconds) {
                world().noteStreamingTime(unbookedSeconds);
                unbookedSeconds = 0.0;
            }
        }
        world().noteStreamingTime(unbookedSeconds);
        world().noteStreamEnded(truth);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    streaming_ = false;
    active_ = false;
    stopAt_.reset();
}

}  // namespace vxsim::detail
