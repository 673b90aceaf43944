// Everything a test can set through the named properties, with the values of
// the default simulated world. reset() assigns a fresh Settings{}.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "electrode_contact.h"

namespace vxsim::detail {

struct CoreSettings {
    std::array<std::uint8_t, 3> version{2, 7, 1};
    std::uint64_t logBufferSize = 1048576;
    std::string logPath = "vxcore.log";
    std::uint8_t logLevel = 2;
    std::uint8_t appendLogs = 1;
    std::uint8_t timestampsEnabled = 1;
    std::uint8_t autoflush = 0;
    std::uint8_t threadIdsEnabled = 0;
    std::uint64_t chunkSize = 25;
    std::uint8_t enableLogs = 0;
    std::string updatePath;
    std::uint8_t adapterIndex = 0;
    int scanDurationMs = 0;
};

// What every device reports instead of its own value, where set.
struct DeviceOverrides {
    std::optional<std::uint8_t> model;
    std::optional<std::array<std::uint8_t, 3>> hardwareVersion;
    std::optional<std::array<std::uint8_t, 3>> firmwareVersion;
    std::optional<std::uint64_t> serialNumber;
    std::optional<std::int32_t> samplesPerPacket;
    std::optional<std::uint8_t> electrodeCount;
    std::optional<std::uint8_t> hasAccel;
    std::optional<std::uint8_t> hasGyro;
    std::optional<std::uint8_t> isBipolar;
    std::optional<std::uint8_t> frequencyCode;
    std::optional<std::vector<std::uint8_t>> channelTypes;
};

struct ConnectBehaviour {
    int delayMs = 150;         // connect call to device up
    int callbackDelayMs = -1;  // connect call to completion callback; -1: delayMs
    std::uint8_t result = 1;   // flag the callback passes; 0: the attempt fails
    bool callback = true;      // false: the completion callback is never made
    bool comesUp = true;       // false: the device never reports connected
    int rateCode = 6;          // the frequency code every connect starts at (a rate the model lacks: 6, 250 Hz)
};

struct StreamBehaviour {
    int startDelayMs = 40;  // start call to streaming reported and first packet period
    int stopDelayMs = 20;   // stop call to streaming no longer reported
    bool starts = true;     // false: start returns 0 but the stream never starts
    bool stops = true;      // false: stop returns 0 but the stream keeps running
};

struct SignalSettings {
    std::uint64_t seed = 1;
    double lineFrequencyHz = 50.0;
    std::vector<Contact> contacts;  // per electrode from the first; empty: all good
};

struct BatterySettings {
    double level = 87.0;                // percent; the record reports its integer part
    std::uint8_t chargerConnected = 0;  // boolean bytes, reported as given
    std::uint8_t charging = 0;
    double drainPercentPerHour = 12.0;  // while streaming without a charger
};

// How chunk deliveries and the type query are timed against a removal of the
// chunk callback. The defaults keep the removal promise with no added delay.
struct DeliverySettings {
    bool chunkRemovalWaits = true;  // false: a removal returns at once, even while the old callback runs
    int chunkDeliveryDelayMs = 0;   // from reading the registered callback to calling it
    int channelTypesDelayMs = 0;    // the type query sleeps this long, no lock held, before answering
    bool pushWaits = true;          // false: pushChunk returns once its delivery has read the callback
};

// When packets reach the chunk callback and when their samples were taken on
// the host's clock. realistic false: the exact schedule, no drift (every other
// field is ignored).
struct TimingSettings {
    bool realistic = true;
    std::optional<double> clockDriftPpm;  // unset: the device's own, from its serial number
    std::optional<double> latencyMs;      // fixed transport latency; unset: the model's
    double jitterMs = 4.0;                // extra lateness per packet, 0 to this, never early
    double stallMs = 40.0;                // a stall holds the link this long...
    double stallEveryS = 7.0;             // ...every this many seconds of stream (0: none)
    int bunchPackets = 2;                 // packets the radio hands over together (0 or 1: one by one)
};

struct Settings {
    CoreSettings core;
    DeviceOverrides device;
    ConnectBehaviour connect;
    StreamBehaviour stream;
    SignalSettings signal;
    BatterySettings battery;
    DeliverySettings delivery;
    TimingSettings timing;
    bool calibrating = false;  // annotate answers 10 while set
};

}  // namespace vxsim::detail
