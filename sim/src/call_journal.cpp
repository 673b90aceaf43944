#include "call_journal.h"

#include <cstdio>
#include <cstdlib>

#include "truth_log.h"

namespace vxsim::detail {
namespace {

std::vector<std::string> namesOf(const std::vector<SdkFunction>& calls) {
    std::vector<std::string> names;
    names.reserve(calls.size());
    for (SdkFunction call : calls) {
        names.emplace_back(sdkFunctionInfo(call).name);
    }
    return names;
}

}  // namespace

CallJournal::CallJournal() {
    // An unset or empty variable, or a failed open, leaves mirror_ null, and calls are then kept
    // in memory only.
    if (const char* path = std::getenv("VXSIM_CALL_LOG"); path != nullptr && *path != '\0') {
        mirror_ = std::fopen(path, "a");
    }
}

CallJournal::~CallJournal() {
    if (mirror_ != nullptr) {
        std::fclose(mirror_);
    }
}

std::optional<Fault> CallJournal::enter(SdkFunction function) {
    if (truthLogging()) {
        char line[96];
        std::snprintf(line, sizeof line, "call %.6f %s", steadySecondsNow(), sdkFunctionInfo(function).name);
        truthLine(line);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(function);
    if (mirror_ != nullptr) {
        std::fprintf(mirror_, "%s\n", sdkFunctionInfo(function).name);
        std::fflush(mirror_);
    }
    if (faultCount_ == 0) {
        return std::nullopt;
    }
    const Fault& fault = faults_[static_cast<std::size_t>(function)];
    if (fault.kind == FaultKind::None) {
        return std::nullopt;
    }
    return fault;
}

std::vector<std::string> CallJournal::take() {
    std::vector<SdkFunction> calls;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Reading and emptying are one locked step, so a concurrent call lands in this result or
        // the next, never in both or neither.
        calls.swap(calls_);
    }
    return namesOf(calls);
}

std::vector<std::string> CallJournal::peek() const {
    std::vector<SdkFunction> calls;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls = calls_;
    }
    return namesOf(calls);
}

void CallJournal::clearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    calls_.shrink_to_fit();
}

bool CallJournal::setFault(SdkFunction function, const Fault& fault) {
    if (!faultFits(function, fault.kind)) {
        return false;
    }
    // Handled before the lock below, because clearFault() locks the same non-recursive mutex.
    if (fault.kind == FaultKind::None) {
        clearFault(function);
        return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Fault& slot = faults_[static_cast<std::size_t>(function)];
    // Replacing a fault leaves the count alone: two sets on one function count 1, and one clear
    // returns it to 0.
    if (slot.kind == FaultKind::None) {
        ++faultCount_;
    }
    slot = fault;
    return true;
}

void CallJournal::clearFault(SdkFunction function) {
    std::lock_guard<std::mutex> lock(mutex_);
    Fault& slot = faults_[static_cast<std::size_t>(function)];
    if (slot.kind != FaultKind::None) {
        --faultCount_;
    }
    slot = Fault{};
}

void CallJournal::clearFaults() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.fill(Fault{});
    faultCount_ = 0;
}

CallJournal& journal() {
    static CallJournal instance;
    return instance;
}

}  // namespace vxsim::detail
