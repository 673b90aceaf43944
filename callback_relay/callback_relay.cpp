// The relay's state and its forwarding functions. See vx_callback_relay.h.
#include "vx_callback_relay.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

static_assert(sizeof(void*) >= 8, "the user pointer carries a 32-bit generation and a 32-bit token");

namespace {

// More gateways at once than anyone loads (copies of the MEX file under other
// names beside this one library); one more is refused and falls back.
constexpr std::size_t kAttachmentSlots = 8;

struct Attachment {
    std::uint32_t generation = 0;  // 0: the slot is free
    bool open = false;             // calls are forwarded
    VxRelayTargets targets{};
    std::uint64_t callsInside = 0;
};

// Guarded by `mutex`, which is never held while a gateway's function runs.
struct RelayState {
    std::mutex mutex;
    std::condition_variable idle;  // notified when an attachment's last call leaves
    Attachment slots[kAttachmentSlots];
    std::uint32_t lastGeneration = 0;
    std::uint64_t forwardedCalls = 0;
    std::uint64_t droppedCalls = 0;
};

// Never destroyed: an SDK thread may call in while the process exits, after
// static destructors have run.
RelayState& relay() {
    static RelayState* const state = new RelayState;
    return *state;
}

Attachment* findLocked(RelayState& state, std::uint32_t generation) {
    if (generation == 0) {
        return nullptr;
    }
    for (Attachment& slot : state.slots) {
        if (slot.generation == generation) {
            return &slot;
        }
    }
    return nullptr;
}

// Runs `call` with the targets of the attachment the user pointer names, as
// one call inside it; a call for no open attachment is counted and dropped.
// Nothing escapes into the SDK.
template <typename Call>
void forward(void* userData, Call&& call) noexcept {
    const auto value = reinterpret_cast<std::uintptr_t>(userData);
    const auto generation = static_cast<std::uint32_t>(value >> 32);
    void* const token = reinterpret_cast<void*>(value & 0xffffffffu);
    try {
        RelayState& state = relay();
        VxRelayTargets targets;
        Attachment* attachment = nullptr;  // its slot stays its own while a call is inside
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            attachment = findLocked(state, generation);
            if (attachment == nullptr || !attachment->open) {
                ++state.droppedCalls;
                return;
            }
            ++attachment->callsInside;
            ++state.forwardedCalls;
            targets = attachment->targets;
        }
        try {
            call(targets, token);
        } catch (...) {
            // The gateway's functions let nothing out; should one, it stops here.
        }
        bool idle = false;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            idle = --attachment->callsInside == 0;
        }
        if (idle) {
            state.idle.notify_all();
        }
    } catch (...) {
        // Only a lock can fail here; the call is lost rather than the process.
    }
}

}  // namespace

extern "C" {

VX_RELAY_API uint32_t vx_relay_abi_version(void) { return VX_RELAY_ABI_VERSION; }

VX_RELAY_API uint32_t vx_relay_attach(const VxRelayTargets* targets) {
    if (targets == nullptr || targets->connect_result == nullptr || targets->disconnect == nullptr ||
        targets->chunk == nullptr) {
        return 0;
    }
    try {
        RelayState& state = relay();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (Attachment& slot : state.slots) {
            if (slot.generation == 0) {
                if (++state.lastGeneration == 0) {
                    ++state.lastGeneration;
                }
                slot.generation = state.lastGeneration;
                slot.open = true;
                slot.targets = *targets;
                slot.callsInside = 0;
                return slot.generation;
            }
        }
    } catch (...) {
    }
    return 0;
}

VX_RELAY_API void vx_relay_detach(uint32_t generation) {
    try {
        RelayState& state = relay();
        std::unique_lock<std::mutex> lock(state.mutex);
        Attachment* attachment = findLocked(state, generation);
        if (attachment == nullptr) {
            return;
        }
        attachment->open = false;
        state.idle.wait(lock, [attachment] { return attachment->callsInside == 0; });
        *attachment = Attachment{};
    } catch (...) {
    }
}

VX_RELAY_API VxRelayCounts vx_relay_counts(void) {
    VxRelayCounts counts{};
    try {
        RelayState& state = relay();
        std::lock_guard<std::mutex> lock(state.mutex);
        counts.forwarded_calls = state.forwardedCalls;
        counts.dropped_calls = state.droppedCalls;
        for (const Attachment& slot : state.slots) {
            counts.calls_inside += slot.callsInside;
            counts.attached += slot.generation != 0 ? 1u : 0u;
        }
    } catch (...) {
    }
    return counts;
}

VX_RELAY_API void vx_relay_connect_result(vx_bool connected, void* user_data) {
    forward(user_data,
            [connected](const VxRelayTargets& targets, void* token) { targets.connect_result(connected, token); });
}

VX_RELAY_API void vx_relay_disconnect(void* user_data) {
    forward(user_data, [](const VxRelayTargets& targets, void* token) { targets.disconnect(token); });
}

VX_RELAY_API void vx_relay_chunk(const void* const* channel_data, uint64_t samples_per_channel, void* user_data) {
    forward(user_data, [channel_data, samples_per_channel](const VxRelayTargets& targets, void* token) {
        targets.chunk(channel_data, samples_per_channel, token);
    });
}

}  // extern "C"
