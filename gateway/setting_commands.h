// The MATLAB binding of the acquisition settings: "set_channel_enabled",
// "set_channel_gain", "set_channel_bias", "load_config" and
// "set_sample_rate". Each setter echoes what it sent, with codes named.
#pragma once

#include "mex.h"

mxArray* handleSetChannelEnabled(const mxArray* payload);
mxArray* handleSetChannelGain(const mxArray* payload);
mxArray* handleSetChannelBias(const mxArray* payload);
mxArray* handleLoadConfig(const mxArray* payload);
mxArray* handleSetSampleRate(const mxArray* payload);
