// The LSL outlet's hop: how late a sample reaches a liblsl consumer, and
// what it costs the producing process, when the gateway publishes it (the
// chunk callback, the stream tap, the outlets' thread, its stamps, liblsl's
// push: lsl/lsl_session.h, as vx_lsl_app runs it) against a native liblsl
// producer that pushes each packet from the SDK's chunk callback itself
// (converted to doubles, stamped with liblsl's clock), the way a lab's own
// program would, and against the same producer handing each packet to a
// thread of its own that pushes it: the one wake-up the gateway's design
// has too (the SDK's thread never waits on liblsl), so the remainder is the
// gateway's own (its copies, the clock fit, the stamps). The simulated headset runs without realistic timing, so
// each packet reaches the callback when it is complete, at a time the
// simulator knows: a sample's latency is its arrival at the consumer (a
// thread of this process polling liblsl every 0.1 ms) minus the completion
// of its packet. CPU: the process's CPU time less the consumer thread's,
// over the measured seconds, so the simulated headset's own cost is in
// both.
//
// Not a Google Benchmark: it runs in real time. Needs liblsl and a network
// only it uses: tests/lsl/run_lsl_hop.sh runs it as the LSL tier runs its
// programs, in a loopback-only namespace with LSLAPICFG set (bench/README.md).
// The producers take turns, ROUNDS times, so that a machine's other load
// falls on both alike; each one's samples are pooled.
// Usage: lsl_hop LIBLSL [SECONDS [ROUNDS [RATE_HZ ...]]]
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/core_init.h"
#include "core/gateway_failure.h"
#include "core/gateway_state.h"
#include "device/connect.h"
#include "device/disconnect.h"
#include "device/sample_rate.h"
#include "lsl/lsl_library.h"
#include "lsl/lsl_session.h"
#include "stream/stream_control.h"
#include "vxcore.h"
#include "vxsim/control.h"

namespace {

constexpr std::uint8_t kLyxModel = 3;
constexpr double kWarmupS = 2.0;  // the gateway's first chunks wait for the clock fit

// lsl_pull_chunk_d(inlet, values, stamps, room for values, room for stamps, timeout s, error out)
using PullChunk = unsigned long (*)(lsl_c::Inlet, double*, double*, unsigned long, unsigned long, double,
                                    std::int32_t*);

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The producers measured: liblsl's push in the SDK's chunk callback; the
// same push handed to a thread of the producer's own (one wake-up between,
// as the gateway has); the gateway.
enum class Producer { Native, NativeThread, Gateway };

// The native producer: the SDK's chunk callback converts each packet and
// pushes it, or hands it to its thread.
struct NativeProducer {
    const LslLibrary* library = nullptr;
    lsl_c::Outlet outlet = nullptr;
    std::size_t channels = 0;
    double rateHz = 0.0;
    std::vector<std::uint8_t> types;
    std::vector<double> values;
    std::vector<double> stamps;
    bool threaded = false;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<std::vector<double>, std::vector<double>>> handed;  // values, stamps
    bool ending = false;
    std::thread pusher;
};

void pushNative(NativeProducer& producer, std::vector<double>& values, std::vector<double>& stamps) {
    producer.library->call.pushDoubleChunk(producer.outlet, values.data(), static_cast<unsigned long>(values.size()),
                                           stamps.data(), 1);
}

void runPusher(NativeProducer& producer) {
    std::unique_lock<std::mutex> lock(producer.mutex);
    for (;;) {
        producer.ready.wait(lock, [&] { return producer.ending || !producer.handed.empty(); });
        if (producer.handed.empty()) {
            return;
        }
        auto packet = std::move(producer.handed.front());
        producer.handed.pop_front();
        lock.unlock();
        pushNative(producer, packet.first, packet.second);
        lock.lock();
    }
}

void onNativeChunk(const void* const* data, std::uint64_t samples, void* user) {
    auto& producer = *static_cast<NativeProducer*>(user);
    const std::size_t channels = producer.channels;
    const auto count = static_cast<std::size_t>(samples);
    producer.values.resize(count * channels);
    producer.stamps.resize(count);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t k = 0; k < count; ++k) {
            producer.values[k * channels + c] = producer.types[c] == VX_CHANNEL_UINT64
                                                    ? static_cast<double>(static_cast<const std::uint64_t*>(data[c])[k])
                                                    : static_cast<double>(static_cast<const float*>(data[c])[k]);
        }
    }
    const double now = producer.library->call.localClock();
    for (std::size_t k = 0; k < count; ++k) {
        producer.stamps[k] = now - static_cast<double>(count - 1 - k) / producer.rateHz;
    }
    producer.library->call.pushDoubleChunk(producer.outlet, producer.values.data(),
                                           static_cast<unsigned long>(producer.values.size()), producer.stamps.data(),
                                           1);
}

// What the consumer thread saw.
struct Consumed {
    std::vector<double> latencyS;
    std::uint64_t samples = 0;
};

// Pulls `name` until `stop`, each sample's latency after the warm-up.
void consume(const LslLibrary& library, PullChunk pull, const std::string& name, std::size_t channels,
             std::uint64_t samplesPerPacket, const std::atomic<bool>& stop, std::atomic<bool>& ready, Consumed& out) {
    lsl_c::StreamInfo info = nullptr;
    if (library.call.resolveByProperty(&info, 1, "name", name.c_str(), 1, 10.0) < 1) {
        std::fprintf(stderr, "lsl_hop: no stream %s\n", name.c_str());
        ready = true;
        return;
    }
    lsl_c::Inlet inlet = library.call.createInlet(info, 10, 0, 1);
    library.call.destroyStreamInfo(info);
    std::int32_t error = 0;
    library.call.openStream(inlet, 10.0, &error);
    ready = true;
    std::vector<double> values(4096 * channels);
    std::vector<double> stamps(4096);
    double firstArrival = 0.0;
    while (!stop.load()) {
        const unsigned long got = pull(inlet, values.data(), stamps.data(), static_cast<unsigned long>(values.size()),
                                       static_cast<unsigned long>(stamps.size()), 0.0, &error);
        if (got == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        const double arrival = steadySeconds();
        firstArrival = firstArrival == 0.0 ? arrival : firstArrival;
        const std::size_t samples = got / channels;
        out.samples += samples;
        if (arrival - firstArrival < kWarmupS) {
            continue;
        }
        for (std::size_t k = 0; k < samples; ++k) {
            const auto counter = static_cast<std::uint64_t>(values[k * channels + channels - 1]);
            const std::uint64_t packetEnd = (counter / samplesPerPacket + 1) * samplesPerPacket;
            out.latencyS.push_back(arrival - vxsim::sampleHostTime(static_cast<double>(packetEnd)).steady_s);
        }
    }
    library.call.destroyInlet(inlet);
}

// One producer's runs, pooled.
struct Figures {
    std::vector<double> latencyS;
    double cpuS = 0.0;
    double wallS = 0.0;
    std::uint64_t samples = 0;
};

double quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

LslOutletSettings settingsFor(const std::string& name, double rateHz, std::size_t channels) {
    LslOutletSettings settings;
    settings.name = name;
    settings.sourceId = name;
    settings.rateHz = rateHz;
    for (std::size_t c = 0; c < channels; ++c) {
        LslChannel channel;
        channel.label = c + 1 == channels ? "Counter" : "ch" + std::to_string(c + 1);
        settings.channels.push_back(channel);
    }
    return settings;
}

void measure(const LslLibrary& library, PullChunk pull, Producer kind, std::int32_t rateHz, double seconds,
             Figures& figures) {
    const bool native = kind != Producer::Gateway;
    vxsim::reset();
    vxsim::set("realistic_timing", vxsim::Value(0.0));
    const vxsim::RosterDevice device = vxsim::modelDevice(kLyxModel);
    vxsim::setRoster({device});
    if (!connectDevice({device.name}).connected) {
        throw std::runtime_error("no connection");
    }
    setSampleRate(rateHz);
    const std::size_t channels = device.electrode_count + 6 + 1;
    const std::string name = native ? "HopNative" : "HopGateway";
    NativeProducer producer;
    VxEegManager* manager = gatewayState().manager;
    if (native) {
        producer.library = &library;
        producer.threaded = kind == Producer::NativeThread;
        if (producer.threaded) {
            producer.pusher = std::thread(runPusher, std::ref(producer));
        }
        producer.channels = channels;
        producer.rateHz = rateHz;
        producer.types.assign(channels - 1, VX_CHANNEL_FLOAT32);
        producer.types.push_back(VX_CHANNEL_UINT64);
        lsl_c::StreamInfo info = library.call.createStreamInfo(name.c_str(), "EEG", static_cast<std::int32_t>(channels),
                                                               rateHz, lsl_c::kDouble64, name.c_str());
        producer.outlet = library.call.createOutlet(info, 0, 10);
        library.call.destroyStreamInfo(info);
    } else {
        openLsl({settingsFor(name, rateHz, channels), ""});
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    Consumed consumed;
    std::thread consumer(consume, std::cref(library), pull, name, channels, device.samples_per_packet, std::cref(stop),
                         std::ref(ready), std::ref(consumed));
    while (!ready.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (native) {
        vx_eeg_manager_set_callback_chunk(manager, onNativeChunk, &producer);
        vx_eeg_manager_start_stream(manager, nullptr, nullptr);
    } else {
        startStream(StreamStartOptions{1});
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmupS + 0.5));
    clockid_t consumerClock{};
    pthread_getcpuclockid(consumer.native_handle(), &consumerClock);
    const double cpuBegun = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds(consumerClock);
    const double wallBegun = steadySeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpuS = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds(consumerClock) - cpuBegun;
    const double wallS = steadySeconds() - wallBegun;
    stop = true;
    consumer.join();
    if (native) {
        vx_eeg_manager_stop_stream(manager, nullptr, nullptr);
        vx_eeg_manager_set_callback_chunk(manager, nullptr, nullptr);
        if (producer.threaded) {
            {
                const std::lock_guard<std::mutex> lock(producer.mutex);
                producer.ending = true;
            }
            producer.ready.notify_one();
            producer.pusher.join();
        }
        library.call.destroyOutlet(producer.outlet);
    } else {
        closeLsl();
    }
    disconnectDevice();
    closeCore();
    vxsim::waitForCallbacks(5000);
    figures.latencyS.insert(figures.latencyS.end(), consumed.latencyS.begin(), consumed.latencyS.end());
    figures.cpuS += cpuS;
    figures.wallS += wallS;
    figures.samples += consumed.samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lsl_hop LIBLSL [SECONDS [ROUNDS [RATE_HZ ...]]]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    std::vector<std::int32_t> rates;
    for (int i = 4; i < argc; ++i) {
        rates.push_back(std::atoi(argv[i]));
    }
    if (rates.empty()) {
        rates = {1000, 16000};
    }
    try {
        const LslLibrary& library = loadLslLibrary(argv[1]);
        const auto pull = reinterpret_cast<PullChunk>(dlsym(library.handle, "lsl_pull_chunk_d"));
        if (pull == nullptr) {
            std::fprintf(stderr, "lsl_hop: no lsl_pull_chunk_d in %s\n", argv[1]);
            return 1;
        }
        std::printf("%-8s %-8s %10s %10s %10s %10s\n", "rate_hz", "producer", "p50_ms", "p99_ms", "cpu_%", "samples");
        for (const std::int32_t rate : rates) {
            const Producer kinds[] = {Producer::Native, Producer::NativeThread, Producer::Gateway};
            const char* const labels[] = {"native", "thread", "gateway"};
            Figures figures[3];
            for (int round = 0; round < rounds; ++round) {
                for (std::size_t k = 0; k < 3; ++k) {
                    measure(library, pull, kinds[k], rate, seconds, figures[k]);
                }
            }
            double p50[3];
            double p99[3];
            double cpu[3];
            for (std::size_t k = 0; k < 3; ++k) {
                p50[k] = 1e3 * quantile(figures[k].latencyS, 0.50);
                p99[k] = 1e3 * quantile(figures[k].latencyS, 0.99);
                cpu[k] = 100.0 * figures[k].cpuS / figures[k].wallS;
                std::printf("%-8d %-8s %10.3f %10.3f %10.2f %10llu\n", rate, labels[k], p50[k], p99[k], cpu[k],
                            static_cast<unsigned long long>(figures[k].samples));
            }
            std::printf("%-8d %-8s %10.3f %10.3f %10.3f   (gateway / native)\n", rate, "ratio", p50[2] / p50[0],
                        p99[2] / p99[0], cpu[2] / cpu[0]);
            std::printf("%-8d %-8s %10.3f %10.3f %10.3f   (gateway / thread)\n", rate, "ratio", p50[2] / p50[1],
                        p99[2] / p99[1], cpu[2] / cpu[1]);
        }
    } catch (const GatewayFailure& failure) {
        std::fprintf(stderr, "lsl_hop: %s (%s)\n", failure.what(), failure.identifier.c_str());
        return 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "lsl_hop: %s\n", failure.what());
        return 1;
    }
    return 0;
}
