// The headsets the simulated SDK sees in range after a reset.
#pragma once

#include <cstdint>
#include <vector>

#include "vxsim/control.h"

namespace vxsim::detail {

// One device per model code 0 to 5, plus a second WREN, in model order.
std::vector<RosterDevice> defaultRoster();

// A device of `model` with the records of its model row (an unknown model
// gets the widest model's features), named "<MODEL>-<4 hex digits>".
RosterDevice deviceOfModel(std::uint8_t model, std::uint16_t suffix, std::uint64_t serial);

}  // namespace vxsim::detail
