// Bounded waits on the device check it this often.
#pragma once

#include <chrono>

inline constexpr std::chrono::milliseconds kPollPeriod{100};
