// The per-channel acquisition settings (enabled, gain, bias polarity) and
// "load_config". Each setter echoes what it sent, with codes named.
#pragma once

#include <cstdint>

#include "mex.h"

// `name` from the gain-mode table ("UNKNOWN" beyond it) and `value`, the code.
mxArray* gainModeToStruct(std::uint8_t code);

mxArray* handleSetChannelEnabled(const mxArray* payload);
mxArray* handleSetChannelGain(const mxArray* payload);
mxArray* handleSetChannelBias(const mxArray* payload);
mxArray* handleLoadConfig(const mxArray* payload);
