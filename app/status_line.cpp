#include "app/status_line.h"

#include <cstdio>

std::string statusLine(const LslStatus& status, const AppCounts& counts) {
    const LslOutletCounts& pushed = status.outlet.counts;
    const unsigned long long drops = pushed.chunksDropped + pushed.chunksSkipped;
    char battery[16] = "-";
    if (counts.batteryLevel >= 0) {
        std::snprintf(battery, sizeof battery, "%d%%", static_cast<int>(counts.batteryLevel));
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "%.0f s | samples %llu | drops %llu | consumers %s | battery %s | reconnects %llu%s", counts.elapsedS,
                  static_cast<unsigned long long>(pushed.samplesPushed), drops,
                  status.outlet.hasConsumers ? "yes" : "no", battery,
                  static_cast<unsigned long long>(counts.reconnects), counts.linkUp ? "" : " | link lost");
    return text;
}

std::string closingLine(const LslCloseResult& closed, std::uint64_t reconnects) {
    const unsigned long long drops = closed.last.chunksDropped + closed.last.chunksSkipped;
    char text[256];
    std::snprintf(text, sizeof text, "stopped: samples %llu, drops %llu, markers %llu, reconnects %llu",
                  static_cast<unsigned long long>(closed.last.samplesPushed), drops,
                  static_cast<unsigned long long>(closed.last.markersPushed),
                  static_cast<unsigned long long>(reconnects));
    return text;
}
