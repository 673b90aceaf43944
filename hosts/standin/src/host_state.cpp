#include "host_state.h"

#include <mutex>
#include <stdexcept>

#include "standin/host.h"

namespace standin::detail {
namespace {

struct HostState {
    int lockCount = 0;
    int unlockUnderflows = 0;
    ExitHook exitHook = nullptr;
    int exitHookRegistrations = 0;
    int conversionsToPass = 0;  // before the scheduled failures begin
    int conversionsToFail = 0;
    bool poisonUninitialised = true;
};

std::mutex stateMutex;
HostState state;

}  // namespace

void lock() {
    std::scoped_lock guard(stateMutex);
    ++state.lockCount;
}

void unlock() {
    std::scoped_lock guard(stateMutex);
    if (state.lockCount == 0) {
        ++state.unlockUnderflows;
    } else {
        --state.lockCount;
    }
}

bool isLocked() {
    std::scoped_lock guard(stateMutex);
    return state.lockCount > 0;
}

void registerExitHook(ExitHook hook) {
    std::scoped_lock guard(stateMutex);
    state.exitHook = hook;
    ++state.exitHookRegistrations;
}

void resetLockCount() {
    std::scoped_lock guard(stateMutex);
    state.lockCount = 0;
}

bool nextConversionFails() {
    std::scoped_lock guard(stateMutex);
    if (state.conversionsToPass > 0) {
        --state.conversionsToPass;
        return false;
    }
    if (state.conversionsToFail > 0) {
        --state.conversionsToFail;
        return true;
    }
    return false;
}

bool poisonsUninitialised() {
    std::scoped_lock guard(stateMutex);
    return state.poisonUninitialised;
}

}  // namespace standin::detail

namespace standin {

using detail::state;
using detail::stateMutex;

int lockCount() {
    std::scoped_lock guard(stateMutex);
    return state.lockCount;
}

int unlockUnderflows() {
    std::scoped_lock guard(stateMutex);
    return state.unlockUnderflows;
}

bool exitHookRegistered() {
    std::scoped_lock guard(stateMutex);
    return state.exitHook != nullptr;
}

int exitHookRegistrations() {
    std::scoped_lock guard(stateMutex);
    return state.exitHookRegistrations;
}

bool runExitHook(bool force) {
    detail::ExitHook hook = nullptr;
    {
        std::scoped_lock guard(stateMutex);
        if (state.exitHook == nullptr || (state.lockCount > 0 && !force)) return false;
        hook = state.exitHook;
        state.exitHook = nullptr;
    }
    hook();  // unlocked: the hook calls mexUnlock and friends
    return true;
}

void resetHost() {
    std::scoped_lock guard(stateMutex);
    state = detail::HostState{};
}

void setPoisonUninitialised(bool poison) {
    std::scoped_lock guard(stateMutex);
    state.poisonUninitialised = poison;
}

std::uint64_t uninitialisedPoisonBits() {
    // A signalling NaN with a recognisable payload: no arithmetic result and
    // no converted sample is ever this pattern.
    return 0x7FF4'0000'00C0'FFEEull;
}

void failNextStringConversions(int n) { failStringConversionsAfter(0, n); }

void failStringConversionsAfter(int succeeding, int failing) {
    if (succeeding < 0 || failing < 0) throw std::invalid_argument("failStringConversionsAfter: negative count");
    std::scoped_lock guard(stateMutex);
    state.conversionsToPass = succeeding;
    state.conversionsToFail = failing;
}

}  // namespace standin
