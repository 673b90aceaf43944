// The MEX API version query: built for release R2025b, interleaved-complex API
// version 800. The gateway is not safe for MATLAB's thread pools: it keeps
// process-wide state and must be called from MATLAB's main thread only.
#include <cstdint>

#include "gateway/mex_export.h"

extern "C" VX_MEX_EXPORT void mexfilerequiredapiversion(std::uint32_t* builtRelease,
                                                         std::uint32_t* targetApiVersion) {
    *builtRelease = 0x2025B;
    *targetApiVersion = 0x08000000;
}
