// Turns the generated signals into one packet: one array per channel of the
// layout, each of the channel's element type, gain applied to the electrodes,
// every electrode and motion value held within its kind's full scale as an
// amplifier saturates at its rails.
// Owned by one stream thread; the arrays stay valid until the next build().
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "signal_generator.h"
#include "stream_plan.h"

namespace vxsim::detail {

class PacketBuilder {
public:
    explicit PacketBuilder(const StreamPlan& plan);

    // The next packet for `snapshot`: one pointer per channel of its layout.
    const void* const* build(const StreamSnapshot& snapshot);
    std::uint32_t samplesPerPacket() const { return samplesPerPacket_; }
    // The contacts from the next packet on (a scheduled change).
    void setContacts(const std::vector<Contact>& contacts);
    // The position of the first sample of the next packet.
    std::uint64_t nextSample() const { return nextSample_; }

private:
    // Where a channel's values come from before conversion: float32 signals
    // or the uint64 counter; null for a blank channel.
    const float* floatSource(const ChannelSlot& slot) const;

    SignalGenerator generator_;
    FullScale fullScale_;
    std::vector<Contact> contacts_;
    std::uint32_t samplesPerPacket_;
    std::uint64_t nextSample_ = 0;
    std::vector<std::vector<float>> electrodes_;
    std::vector<float*> electrodePointers_;
    std::array<std::vector<float>, 6> motion_;
    std::array<float*, 6> motionPointers_{};
    std::vector<std::uint64_t> counter_;
    std::vector<float> silence_;
    std::vector<std::vector<unsigned char>> converted_;
    std::vector<const void*> pointers_;
};

}  // namespace vxsim::detail
