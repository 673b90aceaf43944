#include "lsl/lsl_bounded_thread.h"

#include "core/shared_library.h"

bool LslBoundedThread::finishWithin(std::chrono::milliseconds limit) noexcept {
    if (!thread_.joinable()) {
        return false;
    }
    if (finished_.valid() && finished_.wait_for(limit) == std::future_status::ready) {
        thread_.join();
        finished_ = {};
        return true;
    }
    // The body's code and the objects it uses must outlive it: the module
    // stays loaded, and its static objects with it, until the process ends.
    pinThisModule();
    thread_.detach();
    finished_ = {};
    return false;
}
