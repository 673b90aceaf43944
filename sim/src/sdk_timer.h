// The SDK thread that completes connections: it runs scheduled events at
// their due time on the steady clock, one after another, with no lock held,
// so an event may call into the SDK or into the caller's callback.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace vxsim::detail {

class SdkTimer {
public:
    using Clock = std::chrono::steady_clock;
    using Action = std::function<void()>;

    // A device event changes simulated device state; a user callback calls
    // code outside the SDK with the caller's user pointer.
    enum class Kind { DeviceEvent, UserCallback };

    SdkTimer() = default;
    SdkTimer(const SdkTimer&) = delete;
    SdkTimer& operator=(const SdkTimer&) = delete;
    ~SdkTimer();

    // Any thread. Events due at the same time run in the order scheduled.
    void schedule(Clock::time_point due, Kind kind, Action action);

    // Drops every pending event and waits for a running one to finish. Must
    // not be called from an event.
    void cancelAll();

    // Waits until no user callback is pending or running; false on timeout.
    bool waitForCallbacks(std::chrono::milliseconds limit);
    std::uint64_t pendingCallbacks();

private:
    struct Event {
        Kind kind;
        Action action;
    };

    void run();
    std::uint64_t callbacksLocked() const;

    std::mutex mutex_;
    std::condition_variable wake_;  // new event, cancellation or stop
    std::condition_variable idle_;  // an event finished or was dropped
    std::multimap<Clock::time_point, Event> events_;
    bool running_ = false;
    Kind runningKind_ = Kind::DeviceEvent;
    bool stopping_ = false;
    // Runs while events are pending and ends when none is left, so no SDK
    // thread sits waiting when the process exits (on Windows the loader kills
    // such a thread, and destroying the condition variable it waited on hangs).
    bool threadActive_ = false;
    std::thread thread_;
};

}  // namespace vxsim::detail
