// A thread of the LSL layer whose end is awaited for a bounded time only.
// Its body calls into liblsl, and a liblsl that never returns (a push into a
// buffer it cannot size, a transfer thread that spins) must not keep MATLAB
// from closing, unloading or exiting: past the bound the thread is left to
// itself, and the module is pinned so that its code stays while it runs.
//
// (No std::promise or std::make_shared here: their function-local statics
// are unique symbols, and the loader never unloads a module that binds one.)
//
// Threading: MATLAB's thread starts and finishes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class LslBoundedThread {
public:
    LslBoundedThread() = default;
    LslBoundedThread(const LslBoundedThread&) = delete;
    LslBoundedThread& operator=(const LslBoundedThread&) = delete;
    LslBoundedThread(LslBoundedThread&&) noexcept = default;
    // Only onto a thread that is not running.
    LslBoundedThread& operator=(LslBoundedThread&&) noexcept = default;
    ~LslBoundedThread() { finishWithin(std::chrono::milliseconds(0)); }

    // Runs `body` (noexcept) on a new thread. Throws what std::thread throws.
    template <typename Body>
    void start(Body body) {
        std::shared_ptr<End> end(new End());
        thread_ = std::thread([body = std::move(body), end]() mutable {
            body();
            const std::lock_guard<std::mutex> lock(end->mutex);
            end->reached = true;
            end->changed.notify_all();
        });
        end_ = std::move(end);
    }
    bool running() const { return thread_.joinable(); }
    // Waits up to `limit` for the body to end and joins the thread: true.
    // Past it (or with no thread), false; a thread still running is
    // detached and the module pinned. Never fails.
    bool finishWithin(std::chrono::milliseconds limit) noexcept;

private:
    // Shared with the thread, which may outlive this object.
    struct End {
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
    };

    std::thread thread_;
    std::shared_ptr<End> end_;
};
