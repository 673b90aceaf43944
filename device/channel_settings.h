// The per-channel acquisition settings (enabled, gain, bias polarity) and
// "load_config". Each setter echoes what it sent, with codes named.
#pragma once

#include "mex.h"

mxArray* handleSetChannelEnabled(const mxArray* payload);
mxArray* handleSetChannelGain(const mxArray* payload);
mxArray* handleSetChannelBias(const mxArray* payload);
mxArray* handleLoadConfig(const mxArray* payload);
