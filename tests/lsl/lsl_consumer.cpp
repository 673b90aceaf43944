// A consumer of the headset's LSL stream built on liblsl itself, as any lab
// program is: it finds the stream by name, subscribes before the stream
// starts, and keeps every sample it receives with its stamp after liblsl's
// own clock correction and the local time it arrived, for the test to
// compare with the truth.
//
// Usage: lsl_consumer NAME PREFIX
// Writes PREFIX.desc (label, type, unit per channel; manufacturer, model),
// PREFIX.ready once subscribed, and PREFIX.samples: per sample, as doubles,
// the corrected stamp, the arrival time and the channels' values. Ends once
// samples have come and none came for kIdleS while it ran (a stop by
// SIGSTOP does not count), or after kMaxS.
#include <lsl_c.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kResolveS = 30.0;
constexpr double kIdleS = 3.0;
constexpr double kMaxS = 900.0;

std::string text(const char* value) { return value == nullptr ? std::string() : std::string(value); }

bool writeDescription(lsl_inlet inlet, const std::string& path) {
    int32_t error = 0;
    lsl_streaminfo info = lsl_get_fullinfo(inlet, kResolveS, &error);
    if (error != 0 || info == nullptr) {
        return false;
    }
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        return false;
    }
    lsl_xml_ptr desc = lsl_get_desc(info);
    for (lsl_xml_ptr channel = lsl_first_child(lsl_child(desc, "channels")); lsl_empty(channel) == 0;
         channel = lsl_next_sibling(channel)) {
        std::fprintf(out, "channel\t%s\t%s\t%s\n", text(lsl_child_value_n(channel, "label")).c_str(),
                     text(lsl_child_value_n(channel, "type")).c_str(),
                     text(lsl_child_value_n(channel, "unit")).c_str());
    }
    lsl_xml_ptr acquisition = lsl_child(desc, "acquisition");
    std::fprintf(out, "acquisition\t%s\t%s\n", text(lsl_child_value_n(acquisition, "manufacturer")).c_str(),
                 text(lsl_child_value_n(acquisition, "model")).c_str());
    std::fprintf(out, "stream\t%s\t%s\t%d\t%g\t%d\n", text(lsl_get_name(info)).c_str(),
                 text(lsl_get_type(info)).c_str(), lsl_get_channel_count(info), lsl_get_nominal_srate(info),
                 static_cast<int>(lsl_get_channel_format(info)));
    std::fclose(out);
    lsl_destroy_streaminfo(info);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lsl_consumer NAME PREFIX\n");
        return 2;
    }
    const std::string prefix = argv[2];
    lsl_streaminfo found = nullptr;
    if (lsl_resolve_byprop(&found, 1, "name", argv[1], 1, kResolveS) < 1) {
        std::fprintf(stderr, "lsl_consumer: no stream named %s\n", argv[1]);
        return 1;
    }
    const int channels = lsl_get_channel_count(found);
    lsl_inlet inlet = lsl_create_inlet(found, 360, 0, 1);
    lsl_destroy_streaminfo(found);
    int32_t error = 0;
    lsl_open_stream(inlet, kResolveS, &error);
    double correction = lsl_time_correction(inlet, kResolveS, &error);
    if (error != 0 || !writeDescription(inlet, prefix + ".desc")) {
        std::fprintf(stderr, "lsl_consumer: the stream did not open\n");
        return 1;
    }
    FILE* ready = std::fopen((prefix + ".ready").c_str(), "w");
    if (ready != nullptr) {
        std::fclose(ready);
    }
    FILE* out = std::fopen((prefix + ".samples").c_str(), "wb");
    if (out == nullptr) {
        return 1;
    }
    const unsigned long room = 4096;
    std::vector<double> values(room * static_cast<unsigned long>(channels));
    std::vector<double> stamps(room);
    std::vector<double> row(static_cast<std::size_t>(channels) + 2);
    const double begun = lsl_local_clock();
    double lastArrival = 0.0;
    double lastCorrection = begun;
    double lastLoop = begun;
    for (;;) {
        const double now = lsl_local_clock();
        if (now - lastLoop > 1.0 && lastArrival > 0.0) {
            lastArrival = now;  // it was stopped (SIGSTOP): idle only from now
        }
        lastLoop = now;
        if (now - begun > kMaxS || (lastArrival > 0.0 && now - lastArrival > kIdleS)) {
            break;
        }
        if (now - lastCorrection > 1.0) {
            int32_t correctionError = 0;
            const double fresh = lsl_time_correction(inlet, 0.5, &correctionError);
            if (correctionError == 0) {
                correction = fresh;
            }
            lastCorrection = now;
        }
        const unsigned long got =
            lsl_pull_chunk_d(inlet, values.data(), stamps.data(), values.size(), stamps.size(), 0.0, &error);
        if (got == 0) {
            // A pull with a timeout waits to fill the buffer: polled instead,
            // so each arrival is seen within a millisecond.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const double arrival = lsl_local_clock();
        lastArrival = arrival;
        const unsigned long samples = got / static_cast<unsigned long>(channels);
        for (unsigned long k = 0; k < samples; ++k) {
            row[0] = stamps[k] + correction;
            row[1] = arrival;
            for (int c = 0; c < channels; ++c) {
                row[2 + static_cast<std::size_t>(c)] =
                    values[k * static_cast<unsigned long>(channels) + static_cast<unsigned long>(c)];
            }
            std::fwrite(row.data(), sizeof(double), row.size(), out);
        }
    }
    std::fclose(out);
    lsl_destroy_inlet(inlet);
    return 0;
}
