#include "link_drop_hook.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "world.h"

namespace vxsim::detail {

void armLinkDropHook(VxEegManager* manager) {
    static std::atomic<bool> armed{false};
    const char* text = std::getenv("VXSIM_DROP_LINK_AFTER_S");
    if (text == nullptr || *text == '\0' || armed.exchange(true)) {
        return;
    }
    const double seconds = std::strtod(text, nullptr);
    if (!(seconds > 0.0)) {
        return;
    }
    const auto due = SdkTimer::Clock::now() +
                     std::chrono::duration_cast<SdkTimer::Clock::duration>(std::chrono::duration<double>(seconds));
    world().timer.schedule(due, SdkTimer::Kind::DeviceEvent, [manager] {
        if (const auto target = world().findQuietly(manager)) {
            target->drop(world().timer);
        }
    });
}

}  // namespace vxsim::detail
