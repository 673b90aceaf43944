// The headset as vx_lsl_app drives it through the core: found by the scan,
// connected, its rate and electrodes set, its stream started; and, when the
// link is lost, restored as vx_record restores it (same headset, its rate
// and channel settings again, a new stream), with retries.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/stream_description.h"

struct HeadsetChoices {
    std::string device;  // empty: the first found
    std::int32_t rateHz = 250;
    std::vector<std::string> channels;  // sites or numbers from 1; empty: all
};

class HeadsetLink {
public:
    // Scans, connects, sets the rate and the electrodes. Throws
    // GatewayFailure, or std::runtime_error for a headset not found or an
    // electrode the headset does not have.
    explicit HeadsetLink(const HeadsetChoices& choices);
    // Stops the stream and lets the headset go. Never fails.
    ~HeadsetLink();
    HeadsetLink(const HeadsetLink&) = delete;
    HeadsetLink& operator=(const HeadsetLink&) = delete;

    const HeadsetDescription& description() const { return description_; }
    void start();
    bool connected() const;
    // Connects again and starts a new stream, retrying with waits growing
    // from 0.25 s to 4 s until it works or `stop` is raised. True once restored.
    bool restore(const std::atomic<bool>& stop);
    std::int32_t batteryLevel() const;  // -1 when the headset does not say

private:
    void configure();

    HeadsetChoices choices_;
    HeadsetDescription description_;
};
