// Shared helpers of the simulated SDK's tests: a fixture that starts every
// test from the default world, a connected device in one call, and a chunk
// recorder that keeps what the stream delivered.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "vxcore.h"
#include "vxsim/control.h"

namespace simtest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Polls `condition` every millisecond until it holds or `limit` has passed.
inline bool eventually(const std::function<bool()>& condition, milliseconds limit = milliseconds(3000)) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

// A property that reads as a number, such as a count; the test fails when it
// cannot be read.
inline double numberProperty(const std::string& name) {
    vxsim::Value value;
    EXPECT_TRUE(vxsim::get(name, value)) << name;
    return std::get<double>(value);
}

// The name of the first device of `model` in the default roster.
inline std::string deviceNameOfModel(std::uint8_t model) {
    for (const vxsim::RosterDevice& device : vxsim::roster()) {
        if (device.model == model) {
            return device.name;
        }
    }
    return {};
}

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        vxsim::reset();
        // Quick links and starts keep the suite fast; the defaults are realistic.
        vxsim::set("connect_delay_ms", 5.0);
        vxsim::set("stream_start_delay_ms", 5.0);
        vxsim::set("stream_stop_delay_ms", 5.0);
    }
    void TearDown() override { vxsim::reset(); }

    // Opens the core and connects a new manager to `name`; fails the test
    // when the device does not come up.
    VxEegManager* connectDevice(const std::string& name) {
        const vx_init_status init = vx_core_init();
        EXPECT_TRUE(init == 0 || init == 7);
        VxEegManager* manager = vx_eeg_manager_new();
        EXPECT_NE(manager, nullptr);
        EXPECT_EQ(vx_eeg_manager_connect(manager, name.c_str(), nullptr, nullptr), 0);
        EXPECT_TRUE(eventually([manager] { return vx_eeg_manager_is_connected(manager) != 0; }))
            << name << " did not come up";
        return manager;
    }
    VxEegManager* connectModel(std::uint8_t model) { return connectDevice(deviceNameOfModel(model)); }
};

// What one chunk callback received, copied at once.
struct Packet {
    Clock::time_point arrival;
    std::vector<std::uint8_t> types;
    std::vector<std::vector<double>> channels;  // values by channel, as doubles
};

inline double elementOf(const void* data, std::uint8_t type, std::size_t k) {
    switch (type) {
        case VX_CHANNEL_FLOAT32: {
            float value;
            std::memcpy(&value, static_cast<const unsigned char*>(data) + k * 4, 4);
            return value;
        }
        case VX_CHANNEL_UINT8:
            return static_cast<const unsigned char*>(data)[k];
        case VX_CHANNEL_UINT64: {
            std::uint64_t value;
            std::memcpy(&value, static_cast<const unsigned char*>(data) + k * 8, 8);
            return static_cast<double>(value);
        }
        case VX_CHANNEL_FLOAT64: {
            double value;
            std::memcpy(&value, static_cast<const unsigned char*>(data) + k * 8, 8);
            return value;
        }
        default:
            return 0.0;
    }
}

// Records packets as the gateway's callback would: types queried from inside
// the callback, every channel read.
class Recorder {
public:
    explicit Recorder(VxEegManager* manager) : manager_(manager) {}

    static void onChunk(const void* const* channels, std::uint64_t samples, void* user) {
        auto* self = static_cast<Recorder*>(user);
        Packet packet;
        packet.arrival = Clock::now();
        const std::uint8_t* types = nullptr;
        std::uint64_t count = 0;
        vx_eeg_manager_get_stream_channel_data_types(self->manager_, &types, &count);
        packet.types.assign(types, types + count);
        packet.channels.resize(count);
        for (std::size_t c = 0; c < count; ++c) {
            for (std::size_t k = 0; c < count && channels[c] != nullptr && k < samples; ++k) {
                packet.channels[c].push_back(elementOf(channels[c], types[c], k));
            }
        }
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->packets_.push_back(std::move(packet));
    }

    void attach() { vx_eeg_manager_set_callback_chunk(manager_, &Recorder::onChunk, this); }
    void detach() { vx_eeg_manager_set_callback_chunk(manager_, nullptr, nullptr); }

    std::size_t count() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return packets_.size();
    }
    std::vector<Packet> packets() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return packets_;
    }
    bool waitFor(std::size_t packets, milliseconds limit = milliseconds(5000)) const {
        return eventually([this, packets] { return count() >= packets; }, limit);
    }

private:
    VxEegManager* manager_;
    mutable std::mutex mutex_;
    std::vector<Packet> packets_;
};

}  // namespace simtest
