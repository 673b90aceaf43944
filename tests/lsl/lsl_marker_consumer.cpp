// A consumer of a marker stream built on liblsl itself, as a lab program
// (LabRecorder, a stimulus logger) is: for each of ROUNDS outlets that come
// and go under one name, it finds the stream, subscribes, and keeps every
// marker it receives with its stamp after liblsl's clock correction, until
// the test says the outlet is closed (PREFIX-R.closed) and nothing more came
// for kSettleS.
//
// Usage: lsl_marker_consumer NAME ROUNDS PREFIX
// Per round R (from 1): PREFIX-R.ready once subscribed; PREFIX-R.markers, one
// line per marker: its text's bytes in hex, the corrected stamp and the
// sender's stamp; PREFIX-R.done when the round ends.
#include <lsl_c.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr double kResolveS = 30.0;
constexpr double kSettleS = 0.3;
constexpr double kRoundMaxS = 120.0;

bool exists(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file != nullptr) {
        std::fclose(file);
    }
    return file != nullptr;
}

void touch(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file != nullptr) {
        std::fclose(file);
    }
}

bool round(const char* name, const std::string& prefix) {
    lsl_streaminfo found = nullptr;
    if (lsl_resolve_byprop(&found, 1, "name", name, 1, kResolveS) < 1) {
        std::fprintf(stderr, "lsl_marker_consumer: no stream named %s\n", name);
        return false;
    }
    // Recovering, so a closing outlet never makes liblsl discard what it
    // already received (a lost stream's buffer is dropped on the next pull).
    lsl_inlet inlet = lsl_create_inlet(found, 360, 0, 1);
    lsl_destroy_streaminfo(found);
    int32_t error = 0;
    lsl_open_stream(inlet, kResolveS, &error);
    const double correction = error == 0 ? lsl_time_correction(inlet, kResolveS, &error) : 0.0;
    if (error != 0) {
        std::fprintf(stderr, "lsl_marker_consumer: the stream did not open\n");
        return false;
    }
    FILE* out = std::fopen((prefix + ".markers").c_str(), "w");
    if (out == nullptr) {
        return false;
    }
    touch(prefix + ".ready");
    const double begun = lsl_local_clock();
    double lastArrival = begun;
    for (;;) {
        char* text = nullptr;
        error = 0;
        const double stamp = lsl_pull_sample_str(inlet, &text, 1, 0.05, &error);
        const double now = lsl_local_clock();
        if (stamp != 0.0 && error == 0) {
            std::fprintf(out, "%s", text[0] == '\0' ? "-" : "");
            for (const char* byte = text; *byte != '\0'; ++byte) {
                std::fprintf(out, "%02x", static_cast<unsigned>(static_cast<unsigned char>(*byte)));
            }
            std::fprintf(out, "\t%.9f\t%.9f\n", stamp + correction, stamp);
            lastArrival = now;
        }
        if (text != nullptr) {
            lsl_destroy_string(text);
        }
        if ((exists(prefix + ".closed") && now - lastArrival > kSettleS) || now - begun > kRoundMaxS) {
            break;
        }
    }
    std::fclose(out);
    lsl_destroy_inlet(inlet);
    touch(prefix + ".done");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: lsl_marker_consumer NAME ROUNDS PREFIX\n");
        return 2;
    }
    const int rounds = std::atoi(argv[2]);
    for (int r = 1; r <= rounds; ++r) {
        if (!round(argv[1], std::string(argv[3]) + "-" + std::to_string(r))) {
            return 1;
        }
    }
    return 0;
}
