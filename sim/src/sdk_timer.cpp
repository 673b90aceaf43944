#include "sdk_timer.h"

namespace vxsim::detail {

SdkTimer::~SdkTimer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        events_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

void SdkTimer::schedule(Clock::time_point due, Kind kind, Action action) {
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            return;
        }
        events_.emplace(due, Event{kind, std::move(action)});  // after equal keys: keeps the order
        if (!threadActive_) {
            finished = std::move(thread_);  // it has left run(); joined below, without the lock
            thread_ = std::thread([this] { run(); });
            threadActive_ = true;
        }
    }
    wake_.notify_all();
    if (finished.joinable()) {
        finished.join();
    }
}

void SdkTimer::cancelAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    events_.clear();
    wake_.notify_all();  // a thread waiting for a dropped event ends now
    idle_.notify_all();
    idle_.wait(lock, [this] { return !running_; });
}

std::uint64_t SdkTimer::callbacksLocked() const {
    std::uint64_t count = running_ && runningKind_ == Kind::UserCallback ? 1 : 0;
    for (const auto& entry : events_) {
        if (entry.second.kind == Kind::UserCallback) {
            ++count;
        }
    }
    return count;
}

bool SdkTimer::waitForCallbacks(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return callbacksLocked() == 0; });
}

std::uint64_t SdkTimer::pendingCallbacks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return callbacksLocked();
}

void SdkTimer::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (events_.empty()) {
            break;
        }
        const auto first = events_.begin();
        const Clock::time_point due = first->first;  // a copy: cancelAll() may free the node meanwhile
        if (Clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        Event event = std::move(first->second);
        events_.erase(first);
        running_ = true;
        runningKind_ = event.kind;
        lock.unlock();
        try {
            event.action();
        } catch (...) {
            // A callback that throws must not take the SDK's thread down with it.
        }
        event.action = nullptr;  // captured state goes before the event counts as finished
        lock.lock();
        running_ = false;
        idle_.notify_all();
    }
    threadActive_ = false;
}

}  // namespace vxsim::detail
