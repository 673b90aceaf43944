// Setting the sample rate: the SDK's rate table and each model's limits.
//
// As with the channel settings, the device is checked first
// (requireSampleRateDevice: connected, not streaming, as far as the device
// can tell), then the rate; the one-call form does both.
#pragma once

#include <cstdint>

#include "vxcore.h"

// A connected device that does not stream.
struct SampleRateDevice {
    VxEegManager* manager;
};

struct SampleRateResult {
    std::int32_t sampleRateHz;
};

// "vexora:state:notConnected" without a connected device,
// "vexora:state:streaming" while it streams (or may).
SampleRateDevice requireSampleRateDevice();

// A rate below 1 is "vexora:mex:invalidArgument"; a rate outside the SDK's
// table, or above the connected model's limit, is "vexora:sdk:wrongValue"
// (the table is checked first). The rate set is the stream's from then on.
SampleRateResult setSampleRate(const SampleRateDevice& device, std::int32_t rateHz);
SampleRateResult setSampleRate(std::int32_t rateHz);
