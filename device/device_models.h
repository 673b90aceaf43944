// The product's table of headset models: what each model is, which rates
// it streams at, where its electrodes sit, the full scale of each channel
// kind and its radio link's fixed latency. The gateway refuses rates and
// starts the clock fit from it; the toolbox reads it whole through the
// device_models command. The simulated headset's table is tied to it by
// tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// A model without a rate limit of its own takes every rate of the SDK's table.
inline constexpr std::int32_t kAnyTableRate = 0;
// The full scale of a channel kind a model has no sensor for.
inline constexpr double kNoSensor = std::numeric_limits<double>::quiet_NaN();

// The symmetric full-scale range of each channel kind as the stream
// delivers it: EEG is the ADC's full scale, the same at every gain.
struct FullScale {
    double eegMicrovolts;
    double accelerometerG;
    double gyroscopeDegreesPerSecond;
};

// A model's row: its name and the highest rate its hardware can stream, with
// the message, after the name, that refuses a higher rate; its radio link's
// fixed latency, which the clock fit assumes unless one is set for the
// device; its electrodes' 10-20 sites in the device's electrode order (a
// device with more electrodes names the rest E<n>); its full scales.
struct DeviceModel {
    const char* name;
    std::int32_t highestRateHz;    // kAnyTableRate: no limit of its own
    const char* rateLimitMessage;  // null without a limit
    double linkLatencyMs;
    const char* const* sites;
    std::size_t siteCount;
    FullScale fullScale;
};

// The row of a model code; codes beyond the known models share the last row.
const DeviceModel& deviceModel(std::uint8_t code);

// How many rows the table has; row k is model code k, the last answers
// every code from its own on.
std::size_t deviceModelCount();
// The rates of the SDK's table a model streams at, ascending.
std::vector<std::int32_t> modelRatesHz(const DeviceModel& model);
