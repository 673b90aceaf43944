// The work behind the vx_core_ functions: opening and closing the core, its
// version and configuration records, and the scan of devices in range.
#pragma once

#include <cstdint>

#include "vxcore.h"

namespace vxsim::detail {

constexpr vx_status kStatusOk = 0;
constexpr vx_status kStatusConnection = 1;
constexpr vx_status kStatusWrongValue = 3;
constexpr vx_status kStatusNoDevicesFound = 11;
constexpr vx_status kStatusCoreNotInitialized = 13;

vx_init_status openCore();  // 0, or 7 when already open
void closeCore();           // managers live on; the scan listing goes
bool coreIsOpen();
const CoreVersion* coreVersion();
vx_status readCoreConfig(CoreConfig* config);
// Lists the roster; 11 with an empty listing when nothing is in range.
vx_status scanDevices(const ScanEntry** list, std::uint64_t* count);

}  // namespace vxsim::detail
