// A test hook of the simulated SDK only, for a program that runs in a
// process of its own, which no vx_sim call can reach (the LSL tier drives
// vx_lsl_app into a lost link with it): with VXSIM_DROP_LINK_AFTER_S=S in
// the environment, the first stream the process starts loses its link S
// seconds after the start, once, as vxsim::dropConnection does it. Unset
// (as everywhere but in that test), it does nothing. The maker's SDK has
// no such thing, and nothing of the product sets it.
#pragma once

#include "vxcore.h"

namespace vxsim::detail {

// After a start the SDK accepted.
void armLinkDropHook(VxEegManager* manager);

}  // namespace vxsim::detail
