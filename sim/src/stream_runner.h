// The stream thread of one manager. Packet n (from 0) is delivered when
// link_timing.h's schedule says it arrives, on the steady clock from the
// moment the stream began; the thread sleeps until each arrival and never
// spins, and a stop or terminate wakes it. It keeps the manager
// alive while it runs, so the manager may be freed from inside a callback.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "stream_plan.h"

namespace vxsim::detail {

class SimManager;

class StreamRunner {
public:
    using Clock = std::chrono::steady_clock;

    StreamRunner() = default;
    StreamRunner(const StreamRunner&) = delete;
    StreamRunner& operator=(const StreamRunner&) = delete;
    ~StreamRunner();

    // From the start call until the thread has ended: starting, streaming or stopping.
    bool active() const;
    // Whether packets are flowing, as vx_eeg_manager_is_streaming reports it.
    bool streaming() const;
    // The rate the packets flow at while streaming() holds, else 0.
    std::int32_t streamingRateHz() const;

    // Where the samples of the stream started last lie on the host's clocks:
    // sample k was taken at origin + k / hostRateHz. Kept after the stream
    // ends, until the next start; none before the stream began streaming.
    struct SampleClock {
        Clock::time_point origin;
        double originSystemSeconds = 0.0;  // the system clock at the origin, seconds since the Unix epoch
        double hostRateHz = 0.0;
    };
    std::optional<SampleClock> sampleClock() const;

    // Starts the thread (the caller checked !active()). A thread that has ended is joined first.
    void start(std::shared_ptr<SimManager> manager, StreamPlan plan);
    // The stream goes on for `delay`, then ends. Also ends a stream that has not started yet.
    void requestStop(std::chrono::milliseconds delay);
    // A start while a stop is pending keeps the stream going.
    void cancelStop();
    // Ends the stream at once and joins the thread; on the stream thread itself
    // (from a callback) it only makes the thread end after the running call.
    void terminate();

private:
    void run(SimManager& manager, const StreamPlan& plan);
    // Waits until `due` or the end of the stream; false when the stream is over.
    bool sleepUntil(Clock::time_point due);

    mutable std::mutex mutex_;  // guards the fields below; a leaf lock, never held across a join
    std::condition_variable wake_;
    bool active_ = false;
    bool streaming_ = false;
    std::int32_t rateHz_ = 0;  // of the stream started last
    bool terminate_ = false;
    std::optional<Clock::time_point> stopAt_;
    std::optional<SampleClock> sampleClock_;
    std::thread thread_;
};

}  // namespace vxsim::detail
