// vx_lsl_app: the headset on the Lab Streaming Layer without MATLAB. It
// scans, connects to the named or the first headset, sets the rate and the
// electrodes, opens the same outlets vx_lsl_open opens (EEG, motion,
// markers; the same clock fit and description) and streams until SIGINT or
// SIGTERM, printing a status line once a second; a lost link is restored.
// Built from the gateway's core and its LSL layer, with no MATLAB host.
// Exit codes: 0 after an interrupt, 1 on a failure, 2 for a command line it
// cannot read.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "app/app_options.h"
#include "app/headset_link.h"
#include "app/status_line.h"
#include "app/stream_description.h"
#include "core/gateway_failure.h"
#include "lsl/lsl_session.h"

namespace {

std::atomic<bool> stopRequested{false};

extern "C" void onStopSignal(int) { stopRequested.store(true); }

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Releases the outlets before the headset goes, however run() leaves: their
// thread reads the stream the headset's close ends.
struct LslRelease {
    LslRelease() = default;
    LslRelease(const LslRelease&) = delete;
    LslRelease& operator=(const LslRelease&) = delete;
    ~LslRelease() { releaseLsl(); }
};

int run(const AppOptions& options) {
    HeadsetLink headset({options.device, options.rateHz, options.channels});
    const LslRelease releaseFirst;
    DescriptionChoices choices;
    choices.name = options.name;
    choices.bufferS = options.bufferS;
    choices.singleLayout = options.singleLayout;
    choices.float32 = options.float32;
    const LslStatus opened = openLsl({describeHeadset(headset.description(), choices), options.library});
    say("vx_lsl_app: " + headset.description().deviceName + " at " + std::to_string(options.rateHz) +
        " Hz on LSL as '" + opened.outlet.settings.name + "'" +
        (opened.outlet.motionName.empty() ? "" : ", '" + opened.outlet.motionName + "'") + " and '" +
        opened.outlet.markerName + "' (liblsl " + opened.libraryVersion + ")");
    if (options.waitForConsumers) {
        say("vx_lsl_app: waiting for a consumer of each stream");
        while (!stopRequested.load() && !lslStatus().outlet.everyOutletConsumed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!stopRequested.load()) {
        headset.start();
    }

    const auto began = std::chrono::steady_clock::now();
    auto nextLine = began + std::chrono::seconds(1);
    AppCounts counts;
    while (!stopRequested.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!headset.connected()) {
            say("vx_lsl_app: the link to " + headset.description().deviceName + " was lost; reconnecting");
            counts.linkUp = false;
            if (!headset.restore(stopRequested)) {
                break;
            }
            counts.linkUp = true;
            ++counts.reconnects;
            say("vx_lsl_app: the link is restored, a new stream started");
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextLine) {
            counts.elapsedS = std::chrono::duration<double>(now - began).count();
            counts.batteryLevel = headset.batteryLevel();
            say(statusLine(lslStatus(), counts));
            nextLine += std::chrono::seconds(1);
        }
    }
    const LslCloseResult closed = closeLsl();
    say(closingLine(closed, counts.reconnects));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    AppOptions options;
    try {
        options = parseAppOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "vx_lsl_app: %s\n", error.what());
        return 2;
    }
    if (options.help) {
        std::printf("%s", appUsage());
        return 0;
    }
    installStopSignals();
    try {
        return run(options);
    } catch (const GatewayFailure& failure) {
        std::fprintf(stderr, "vx_lsl_app: %s (%s)\n", failure.what(), failure.identifier.c_str());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vx_lsl_app: %s\n", failure.what());
    }
    return 1;
}
