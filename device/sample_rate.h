// The "set_sample_rate" command: the SDK's rate table and each model's limits.
#pragma once

#include <cstdint>

#include "mex.h"

// The SDK's data-stream rate code of a rate in Hz; any rate outside the
// table is "vexora:sdk:wrongValue", "Wrong sample rate.".
std::uint8_t sampleRateCode(std::int32_t rateHz);

mxArray* handleSetSampleRate(const mxArray* payload);
