// The line vx_lsl_app prints once a second, and the one it ends with.
#pragma once

#include <cstdint>
#include <string>

#include "lsl/lsl_session.h"

struct AppCounts {
    double elapsedS = 0.0;
    std::int32_t batteryLevel = -1;  // -1: unknown (the link is down)
    std::uint64_t reconnects = 0;
    bool linkUp = true;
};

// "12 s | samples 12000 | drops 0 | consumers yes | battery 80% | reconnects 0"
std::string statusLine(const LslStatus& status, const AppCounts& counts);
// "stopped: samples 60000, drops 0, markers 0, reconnects 0"
std::string closingLine(const LslCloseResult& closed, std::uint64_t reconnects);
