// vx_soak: the gateway's whole life, over and over, for a chosen time. The
// built MEX file is loaded on the stand-in host, driven through init, scan,
// connect, channel settings, the highest sample rate of the widest simulated
// headset (LYX-91E4, 16000 Hz), a stream with reads and annotations, stop,
// disconnect and close, then cleared (dlclose) and loaded again (dlopen), as
// MATLAB does with `clear vx_core_mex`. Every few cycles the host leaves
// instead while the stream runs, so the exit hook has to tear it down.
//
// Every cycle checks what could go wrong slowly: the stream's sample counter
// (its last channel, from 0 at each start) runs on without a gap except where
// the read reports the chunks dropped, drops are reported when a reader falls
// behind, every chunk delivered is read, dropped or drained, annotations come
// back in order, and after the unload the SDK has no live manager, its core
// is closed, no thread of its own is left, and no MATLAB array is alive.
//
// Usage: vx_soak [--seconds N] [--module PATH]   (default 60 s)
// Prints the cycles done and their figures; exits non-zero on the first failed check.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "mex.h"
#include "standin/host.h"
#include "vxsim/control.h"

namespace {

using Clock = std::chrono::steady_clock;
using standin::Array;
using std::chrono::milliseconds;

constexpr const char* kDeviceName = "LYX-91E4";
constexpr double kRateHz = 16000;  // the highest rate the LYX allows
constexpr double kElectrodes = 32;
constexpr double kMotionChannels = 6;  // accelerometer and gyroscope, x y z each
constexpr int kAnnotationsPerCycle = 3;
constexpr int kHostExitEvery = 4;       // every 4th cycle the host leaves mid-stream
constexpr int kFallBehindEvery = 3;     // every 3rd cycle the reader falls behind
constexpr double kFallBehindBound = 8;  // chunks: 25 ms of the stream
constexpr milliseconds kReadSpan{300};
constexpr milliseconds kFallBehindPause{100};
constexpr milliseconds kThreadsSettle{3000};

struct SoakFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void check(bool ok, const std::string& what) {
    if (!ok) throw SoakFailure(what);
}

std::string show(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// ---- MATLAB values ----

void addFields(std::vector<std::pair<std::string, Array>>&) {}

template <typename... Rest>
void addFields(std::vector<std::pair<std::string, Array>>& fields, const char* name, Array value, Rest... rest) {
    fields.emplace_back(name, std::move(value));
    addFields(fields, std::move(rest)...);
}

// struct(name, value, ...) as MATLAB code would pass it.
template <typename... Fields>
Array payloadOf(Fields... fields) {
    std::vector<std::pair<std::string, Array>> taken;
    addFields(taken, std::move(fields)...);
    return standin::makeStruct(std::move(taken));
}

Array number(double value) { return standin::makeDouble(value); }

const mxArray* fieldOf(const mxArray* result, const char* name) {
    const mxArray* value = standin::field(result, name);
    check(value != nullptr, std::string("the result has no field ") + name);
    return value;
}
double numberAt(const mxArray* result, const char* name) { return standin::scalar(fieldOf(result, name)); }
bool flagAt(const mxArray* result, const char* name) { return standin::logicalValue(fieldOf(result, name)); }

// ---- the process ----

std::size_t threadCount() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        static_cast<void>(entry);
        ++count;
    }
    return count;
}

double simNumber(const char* name) {
    vxsim::Value value;
    check(vxsim::get(name, value) && std::holds_alternative<double>(value),
          std::string("simulated SDK property ") + name);
    return std::get<double>(value);
}

void setSim(const char* name, double value) {
    check(vxsim::set(name, value), std::string("simulated SDK property ") + name);
}

// ---- the MEX file as MATLAB code meets it ----

class Gateway {
public:
    explicit Gateway(const std::string& path) : module_(path) {}

    // vx_core_mex(command, payload) with one output; the call must succeed.
    Array run(const std::string& command, Array payload = Array()) {
        Array name = standin::makeChar(command);
        std::vector<const mxArray*> inputs{name.get()};
        if (payload) inputs.push_back(payload.get());
        standin::CallResult result = module_.call(1, inputs);
        check(!result.failed, command + " failed: " + result.identifier + ": " + result.message);
        check(!result.outputs.empty() && result.outputs[0], command + " gave no result");
        return std::move(result.outputs[0]);
    }

    standin::Module& module() { return module_; }

private:
    standin::Module module_;
};

// ---- figures over the whole soak ----

struct Figures {
    int cycles = 0;
    int hostExits = 0;
    int fellBehind = 0;
    int loads = 1;
    double reads = 0;
    double chunks = 0;
    double samples = 0;
    double dropped = 0;
    double drained = 0;
    double annotations = 0;
    double longestCycleSeconds = 0;
    std::size_t threadsAfterUnload = 0;
};

// One stream's reads: the counter the next sample must carry, and where each
// delivered chunk went.
struct StreamLedger {
    double packetSamples = 0;
    double expectedChannels = 0;
    double nextCounter = 0;  // the counter of the sample after the last one read
    double droppedSinceRead = 0;
    double chunksRead = 0;
    double dropped = 0;
    double samples = 0;
    double reads = 0;
};

// One read_chunk result against the ledger: the counter must go on where it
// left off, past exactly the chunks the read reports dropped.
void account(const Array& read, StreamLedger& ledger) {
    const mxArray* meta = fieldOf(read.get(), "meta");
    const double dropped = numberAt(meta, "dropped_chunks");
    ledger.dropped += dropped;
    ledger.droppedSinceRead += dropped;
    ++ledger.reads;
    if (!flagAt(meta, "available")) return;

    const double rows = numberAt(meta, "channel_count");
    check(rows == ledger.expectedChannels,
          "read " + show(rows) + " channels, expected " + show(ledger.expectedChannels));
    check(numberAt(meta, "sample_frequency_hz") == kRateHz, "chunks at another rate than 16000 Hz");
    for (double size : standin::doubles(fieldOf(meta, "chunk_sizes"))) {
        check(size == ledger.packetSamples, "a chunk of " + show(size) + " samples");
    }
    const mxArray* data = fieldOf(read.get(), "data");
    const std::vector<double> values = standin::doubles(data);
    const auto channels = static_cast<std::size_t>(rows);
    const std::size_t columns = standin::cols(data);
    check(static_cast<double>(columns) == numberAt(meta, "sample_count"), "data and sample_count disagree");

    const double expectedFirst = ledger.nextCounter + ledger.droppedSinceRead * ledger.packetSamples;
    const double first = values[channels - 1];
    check(first == expectedFirst, "the counter resumed at " + show(first) + ", expected " + show(expectedFirst) +
                                      " (after " + show(ledger.nextCounter) + " and " + show(ledger.droppedSinceRead) +
                                      " chunks reported dropped)");
    for (std::size_t k = 1; k < columns; ++k) {
        const double counter = values[k * channels + channels - 1];
        if (counter != first + static_cast<double>(k)) {
            throw SoakFailure("a gap inside one read: " + show(counter) + " after " +
                              show(first + static_cast<double>(k) - 1));
        }
    }
    ledger.nextCounter = first + static_cast<double>(columns);
    ledger.droppedSinceRead = 0;
    ledger.chunksRead += numberAt(meta, "chunk_count");
    ledger.samples += static_cast<double>(columns);
}

void readFor(Gateway& gateway, StreamLedger& ledger, milliseconds span, bool fallBehind) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
        account(gateway.run("read_chunk", payloadOf("timeout_ms", number(20))), ledger);
        if (fallBehind) std::this_thread::sleep_for(kFallBehindPause);
    }
}

// Annotations placed during the stream come back in order, stamped on the
// system clock, and are gone after a clear.
void annotateDuring(Gateway& gateway, StreamLedger& ledger, int cycle) {
    const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::vector<std::string> texts;
    for (int k = 0; k < kAnnotationsPerCycle; ++k) {
        texts.push_back("cycle " + std::to_string(cycle) + " mark " + std::to_string(k));
        const Array placed = gateway.run("annotate", payloadOf("message", standin::makeChar(texts.back())));
        check(flagAt(placed.get(), "annotated"), "annotate did not report its annotation");
        account(gateway.run("read_chunk", payloadOf("timeout_ms", number(5))), ledger);
    }
    const double after = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();

    const Array listed = gateway.run("get_annotations");
    const mxArray* cells = fieldOf(listed.get(), "annotations");
    check(standin::numel(cells) == texts.size(), "get_annotations listed " + std::to_string(standin::numel(cells)) +
                                                     " annotations, expected " + std::to_string(texts.size()));
    const std::vector<double> stamps = standin::doubles(fieldOf(listed.get(), "timestamps"));
    check(stamps.size() == texts.size(), "one timestamp per annotation");
    for (std::size_t k = 0; k < texts.size(); ++k) {
        check(standin::text(standin::cell(cells, k)) == texts[k],
              "annotation " + std::to_string(k) + " came back as \"" + standin::text(standin::cell(cells, k)) + "\"");
        const double seconds = stamps[k] / 1e6;
        check(seconds >= before - 1 && seconds <= after + 1,
              "annotation stamped " + show(seconds) + " s, not between " + show(before) + " and " + show(after));
        check(k == 0 || stamps[k] > stamps[k - 1], "annotation stamps out of order");
    }
    check(flagAt(gateway.run("clear_annotations").get(), "cleared"), "clear_annotations");
    check(standin::numel(fieldOf(gateway.run("get_annotations").get(), "annotations")) == 0,
          "annotations left after clear_annotations");
}

// The channels as the cycle sets them: one electrode off (another each
// cycle), a gain and a bias on its neighbour, the configuration reloaded.
void configure(Gateway& gateway, int cycle) {
    const double off = cycle % static_cast<int>(kElectrodes);
    const double neighbour = std::fmod(off + 1, kElectrodes);
    const Array enabled =
        gateway.run("set_channel_enabled", payloadOf("channel_id", number(off), "enabled", number(0)));
    check(!flagAt(enabled.get(), "enabled"), "set_channel_enabled");
    gateway.run("set_channel_gain", payloadOf("channel_id", number(neighbour), "gain_mode", number(4)));
    gateway.run("set_channel_bias", payloadOf("channel_id", number(neighbour), "polarity", standin::makeLogical(true)));
    check(flagAt(gateway.run("load_config").get(), "loaded"), "load_config");
    const Array rate = gateway.run("set_sample_rate", payloadOf("rate_hz", number(kRateHz)));
    check(numberAt(rate.get(), "sample_rate_hz") == kRateHz, "set_sample_rate");
}

// After an unload: no manager, the core closed, no callback pending, no SDK
// thread, no array.
void expectNothingLeft(std::size_t threadsAtStart, std::size_t arraysAtStart, Figures& figures) {
    check(simNumber("live_managers") == 0, "a manager of the SDK is still live after the unload");
    check(simNumber("core_open") == 0, "the SDK core is still open after the unload");
    check(vxsim::waitForCallbacks(5000), "SDK callbacks still pending after the unload");
    // A thread that has returned may take a moment to leave the task list.
    const auto until = Clock::now() + kThreadsSettle;
    std::size_t threads = threadCount();
    while (threads > threadsAtStart && Clock::now() < until) {
        std::this_thread::sleep_for(milliseconds(10));
        threads = threadCount();
    }
    check(threads <= threadsAtStart, std::to_string(threads) + " threads after the unload, " +
                                         std::to_string(threadsAtStart) + " before the first load");
    figures.threadsAfterUnload = threads;
    check(standin::liveArrayCount() == arraysAtStart, "MATLAB arrays alive after the unload");
    check(standin::lockCount() == 0, "the MEX file is still locked after the unload");
    check(simNumber("stale_handle_calls") == 0, "the SDK was called with a freed manager");
}

// One cycle from the freshly loaded MEX file to its unload.
void driveCycle(Gateway& gateway, int cycle, Figures& figures) {
    const bool hostExits = cycle % kHostExitEvery == kHostExitEvery - 1;
    const bool fallBehind = cycle % kFallBehindEvery == kFallBehindEvery - 1;

    const Array fresh = gateway.run("status");
    check(!flagAt(fresh.get(), "core_initialized") && !flagAt(fresh.get(), "manager_present"),
          "the freshly loaded MEX file found state of an earlier load");
    gateway.run("init");
    const Array found = gateway.run("scan");
    const mxArray* devices = fieldOf(found.get(), "devices");
    bool inRange = false;
    for (std::size_t i = 0; i < standin::numel(devices); ++i) {
        inRange = inRange || standin::text(standin::field(devices, "name", i)) == kDeviceName;
    }
    check(inRange, std::string("scan did not list ") + kDeviceName);
    const Array link = gateway.run("connect", payloadOf("device_name", standin::makeChar(kDeviceName)));
    check(flagAt(link.get(), "connected"), std::string("connect to ") + kDeviceName);
    configure(gateway, cycle);

    StreamLedger ledger;
    ledger.packetSamples = simNumber("samples_per_packet");
    ledger.expectedChannels = kElectrodes - 1 + kMotionChannels + 1;
    const double deliveredBefore = simNumber("chunks_delivered_total");
    const Array started =
        gateway.run("start_stream", fallBehind ? payloadOf("max_buffer_chunks", number(kFallBehindBound)) : Array());
    check(numberAt(started.get(), "sample_frequency_hz") == kRateHz, "start_stream reported another rate");

    readFor(gateway, ledger, kReadSpan, false);
    annotateDuring(gateway, ledger, cycle);
    if (fallBehind) {
        readFor(gateway, ledger, kReadSpan, true);
        check(ledger.dropped > 0, "a reader that fell behind a queue of 8 chunks was told of no drops");
        ++figures.fellBehind;
    }
    check(ledger.chunksRead > 0, "nothing was read from the stream");

    if (hostExits) {
        // The host leaves while the stream runs: clear refuses a locked file,
        // and the exit hook stops and frees everything.
        check(!gateway.module().clear(), "clear unloaded a locked MEX file");
        gateway.module().exitHost();
        ++figures.hostExits;
    } else {
        const Array stopped = gateway.run("stop_stream");
        check(flagAt(stopped.get(), "stopped"), "stop_stream did not stop a running stream");
        const double drained = numberAt(stopped.get(), "drained_chunks");
        const Array after = gateway.run("read_chunk");
        check(!flagAt(fieldOf(after.get(), "meta"), "available"), "chunks left to read after stop_stream");
        account(after, ledger);
        const double delivered = simNumber("chunks_delivered_total") - deliveredBefore;
        check(ledger.chunksRead + ledger.dropped + drained == delivered,
              "of " + show(delivered) + " chunks delivered " + show(ledger.chunksRead) + " were read, " +
                  show(ledger.dropped) + " dropped and " + show(drained) + " drained");
        figures.drained += drained;

        const Array gone = gateway.run("disconnect");
        check(flagAt(gone.get(), "was_connected") && !flagAt(gone.get(), "was_streaming"), "disconnect");
        const Array closed = gateway.run("close");
        check(flagAt(closed.get(), "closed") && !flagAt(closed.get(), "disconnected"), "close after disconnect");
        check(gateway.module().clear(), "clear did not unload the closed MEX file");
    }
    figures.reads += ledger.reads;
    figures.chunks += ledger.chunksRead;
    figures.samples += ledger.samples;
    figures.dropped += ledger.dropped;
    figures.annotations += kAnnotationsPerCycle;
}

void runCycle(Gateway& gateway, int cycle, std::size_t threadsAtStart, std::size_t arraysAtStart, Figures& figures) {
    const auto began = Clock::now();
    driveCycle(gateway, cycle, figures);
    expectNothingLeft(threadsAtStart, arraysAtStart, figures);
    gateway.module().reload();
    ++figures.loads;
    ++figures.cycles;
    figures.longestCycleSeconds =
        std::max(figures.longestCycleSeconds, std::chrono::duration<double>(Clock::now() - began).count());
}

void printFigures(const Figures& figures, double seconds) {
    std::printf("vx_soak: %d cycles in %.1f s (%d left by the host exiting mid-stream, %d fell behind)\n",
                figures.cycles, seconds, figures.hostExits, figures.fellBehind);
    std::printf(
        "  %s at %.0f Hz: %.0f reads, %.0f chunks, %.0f samples read; %.0f chunks dropped, %.0f drained at stop\n",
        kDeviceName, kRateHz, figures.reads, figures.chunks, figures.samples, figures.dropped, figures.drained);
    std::printf(
        "  %.0f annotations; MEX file loaded %d times; longest cycle %.2f s; %zu threads after the last unload\n",
        figures.annotations, figures.loads, figures.longestCycleSeconds, figures.threadsAfterUnload);
}

struct Options {
    double seconds = 60;
    std::string module = VX_CORE_MEX_MODULE;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if ((option == "--seconds" || option == "--module") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (option == "--module") {
                options.module = value;
                continue;
            }
            char* end = nullptr;
            options.seconds = std::strtod(value.c_str(), &end);
            if (*end != '\0' || !(options.seconds > 0)) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: vx_soak [--seconds N] [--module PATH]\n");
        return 2;
    }
    // ThreadSanitizer starts a thread of its own at the process's first
    // thread start; one started and joined here puts it into the baseline.
    std::thread([] {}).join();
    const std::size_t threadsAtStart = threadCount();
    const std::size_t arraysAtStart = standin::liveArrayCount();
    vxsim::reset();
    Figures figures;
    const auto began = Clock::now();
    const auto until = began + std::chrono::duration<double>(options.seconds);
    int status = 0;
    try {
        // Quick connects and stream starts: the time goes to the stream.
        setSim("connect_delay_ms", 10);
        setSim("stream_start_delay_ms", 5);
        setSim("stream_stop_delay_ms", 5);
        Gateway gateway(options.module);
        while (figures.cycles == 0 || Clock::now() < until) {
            try {
                runCycle(gateway, figures.cycles, threadsAtStart, arraysAtStart, figures);
            } catch (const SoakFailure& failure) {
                std::fprintf(stderr, "vx_soak: cycle %d: %s\n", figures.cycles, failure.what());
                status = 1;
                break;
            }
        }
        gateway.module().exitHost();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vx_soak: %s\n", error.what());
        status = 1;
    }
    vxsim::reset();
    printFigures(figures, std::chrono::duration<double>(Clock::now() - began).count());
    if (status != 0) std::printf("vx_soak: FAILED (see above)\n");
    return status;
}
