// The SDK's sample-rate codes: one table, read both ways (the code a rate is
// set with, and the rate a reported code stands for).
#pragma once

#include <cstdint>
#include <optional>

// Hz of a sample-frequency code; -1 for a code outside the table.
std::int32_t sampleFrequencyToHz(std::uint8_t code);

// The data-stream rate code of a rate in Hz, or nothing for a rate the SDK
// does not know.
std::optional<std::uint8_t> findRateCode(std::int32_t rateHz);
