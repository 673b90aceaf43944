// The MEX API version query: built for release R2025b, interleaved-complex API
// version 800. The gateway is not safe for MATLAB's thread pools: it keeps
// process-wide state and must be called from MATLAB's main thread only.
//
// MATLAB's mex command and CMake's matlab_add_mex add MATLAB's own definition
// of this function (its API-version source); those builds define
// VX_HOST_DEFINES_API_VERSION, and this one is left out (docs/building.md).
#include <cstdint>

#include "gateway/mex_export.h"

#if !defined(VX_HOST_DEFINES_API_VERSION)
extern "C" VX_MEX_EXPORT void mexfilerequiredapiversion(std::uint32_t* builtRelease, std::uint32_t* targetApiVersion) {
    *builtRelease = 0x2025B;
    *targetApiVersion = 0x08000000;
}
#endif
