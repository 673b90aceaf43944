#include "packet_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model_table.h"

namespace vxsim::detail {
namespace {

// Stores `value` as an element of `typeCode` at element `k` of `out`.
void storeAs(std::uint8_t typeCode, double value, unsigned char* out, std::size_t k) {
    switch (typeCode) {
        case VX_CHANNEL_FLOAT32: {
            const auto element = static_cast<float>(value);
            std::memcpy(out + k * sizeof element, &element, sizeof element);
            break;
        }
        case VX_CHANNEL_UINT8: {
            const auto element = static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
            out[k] = element;
            break;
        }
        case VX_CHANNEL_UINT64: {
            const double clamped = std::clamp(std::round(value), 0.0, 18446744073709549568.0);
            const auto element = static_cast<std::uint64_t>(clamped);
            std::memcpy(out + k * sizeof element, &element, sizeof element);
            break;
        }
        case VX_CHANNEL_FLOAT64:
            std::memcpy(out + k * sizeof value, &value, sizeof value);
            break;
        default:
            std::memset(out + k * 8, 0, 8);
            break;
    }
}

// Saturation at the rails +-fullScale.
void clampTo(std::vector<float>& values, float fullScale) {
    for (float& value : values) {
        value = std::clamp(value, -fullScale, fullScale);
    }
}

}  // namespace

PacketBuilder::PacketBuilder(const StreamPlan& plan)
    : generator_(plan.seed, plan.sites, plan.rateHz, plan.lineFrequencyHz, plan.contacts),
      fullScale_(plan.fullScale),
      contacts_(plan.contacts),
      samplesPerPacket_(plan.samplesPerPacket) {
    electrodes_.assign(generator_.electrodeCount(), std::vector<float>(samplesPerPacket_));
    for (std::vector<float>& electrode : electrodes_) {
        electrodePointers_.push_back(electrode.data());
    }
    for (std::size_t axis = 0; axis < motion_.size(); ++axis) {
        motion_[axis].resize(samplesPerPacket_);
        motionPointers_[axis] = motion_[axis].data();
    }
    counter_.resize(samplesPerPacket_);
    silence_.assign(samplesPerPacket_, 0.0F);
}

const float* PacketBuilder::floatSource(const ChannelSlot& slot) const {
    switch (slot.source) {
        case ChannelSource::Electrode:
            // An electrode added while streaming has no generator until the next start.
            return slot.index < electrodes_.size() ? electrodes_[slot.index].data() : silence_.data();
        case ChannelSource::Accel:
            return motion_[slot.index].data();
        case ChannelSource::Gyro:
            return motion_[3 + slot.index].data();
        case ChannelSource::Counter:
        case ChannelSource::Blank:
            break;
    }
    return nullptr;
}

void PacketBuilder::setContacts(const std::vector<Contact>& contacts) {
    generator_.setContacts(contacts);
    contacts_ = contacts;
}

const void* const* PacketBuilder::build(const StreamSnapshot& snapshot) {
    const ChannelLayout& layout = *snapshot.layout;
    const std::size_t n = samplesPerPacket_;
    generator_.next(n, electrodePointers_.data(), motionPointers_.data());
    for (std::size_t k = 0; k < n; ++k) {
        counter_[k] = nextSample_ + k;
    }
    nextSample_ += n;
    for (std::size_t axis = 0; axis < motion_.size(); ++axis) {
        clampTo(motion_[axis], axis < 3 ? fullScale_.accelG : fullScale_.gyroDps);
    }

    const std::size_t channels = layout.types.size();
    pointers_.assign(channels, nullptr);
    converted_.resize(channels);
    for (std::size_t p = 0; p < channels; ++p) {
        const ChannelSlot& slot = layout.slots[p];
        if (slot.source == ChannelSource::Electrode && slot.index < electrodes_.size()) {
            // The electrode's input times its gain, then the ADC's rails.
            const float factor = gainFactor(snapshot.gainMode[slot.index]);
            std::vector<float>& values = electrodes_[slot.index];
            if (factor != 1.0F) {
                for (float& value : values) {
                    value *= factor;
                }
            }
            clampTo(values, fullScale_.eegUv);
            if (contactOf(contacts_, slot.index) == Contact::Off) {
                // An open input drifts to the positive end of the input range: the ADC reads its rail.
                std::fill(values.begin(), values.end(), fullScale_.eegUv);
            }
        }
        const std::uint8_t type = layout.types[p];
        const float* values = floatSource(slot);
        if (slot.source == ChannelSource::Counter && type == VX_CHANNEL_UINT64) {
            pointers_[p] = counter_.data();
            continue;
        }
        if (values != nullptr && type == VX_CHANNEL_FLOAT32) {
            pointers_[p] = values;
            continue;
        }
        std::vector<unsigned char>& out = converted_[p];
        out.resize(n * bytesPerSample(type));
        for (std::size_t k = 0; k < n; ++k) {
            const double value = values != nullptr                       ? static_cast<double>(values[k])
                                 : slot.source == ChannelSource::Counter ? static_cast<double>(counter_[k])
                                                                         : 0.0;
            storeAs(type, value, out.data(), k);
        }
        pointers_[p] = out.data();
    }
    return pointers_.data();
}

}  // namespace vxsim::detail
