// The binding's name for the gateway's one failure type (core/gateway_failure.h),
// which the MEX entry point reports as a MATLAB error.
#pragma once

#include "core/gateway_failure.h"

using MexFailure = GatewayFailure;
