#include "lsl/lsl_bounded_thread.h"

#include "core/shared_library.h"

bool LslBoundedThread::finishWithin(std::chrono::milliseconds limit) noexcept {
    if (!thread_.joinable()) {
        return false;
    }
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(end_->mutex);
        ended = end_->changed.wait_for(lock, limit, [this] { return end_->reached; });
    }
    if (ended) {
        thread_.join();
        end_.reset();
        return true;
    }
    // The body's code and the objects it uses must outlive it: the module
    // stays loaded, and its static objects with it, until the process ends.
    pinThisModule();
    thread_.detach();
    end_.reset();
    return false;
}
