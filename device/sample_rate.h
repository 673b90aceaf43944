// The "set_sample_rate" command: the SDK's rate table and each model's limits.
#pragma once

#include "mex.h"

// A rate outside the SDK's table, or above the connected model's limit, is
// "vexora:sdk:wrongValue"; the table is checked first.
mxArray* handleSetSampleRate(const mxArray* payload);
