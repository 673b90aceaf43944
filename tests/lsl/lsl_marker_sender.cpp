// A stimulus program of another process, built on liblsl itself: it offers
// a marker stream, waits for a subscriber, sends markers with stamps on its
// own liblsl clock, and writes each text and stamp it sent to PREFIX.sent,
// then PREFIX.done once all are sent: BURST markers (1 by default) every
// INTERVAL_S. An interval of 0 sends them in one burst, as fast as liblsl
// takes them. The outlet stays open LINGER_S seconds after the last (5 by
// default): liblsl carries a burst of text markers at some 15000 a second,
// and a closing outlet drops what it has not sent.
//
// Usage: lsl_marker_sender NAME COUNT INTERVAL_S [BURST [LINGER_S]] PREFIX
#include <lsl_c.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr, "usage: lsl_marker_sender NAME COUNT INTERVAL_S [BURST [LINGER_S]] PREFIX\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const double interval = std::atof(argv[3]);
    const int burst = argc >= 6 ? std::max(1, std::atoi(argv[4])) : 1;
    const double linger = argc == 7 ? std::atof(argv[5]) : 5.0;
    const std::string prefix = argv[argc - 1];
    lsl_streaminfo info = lsl_create_streaminfo(argv[1], "Markers", 1, LSL_IRREGULAR_RATE, cft_string, "marker-sender");
    // liblsl's outlet keeps, per consumer, at most this buffer (in hundreds
    // of markers) and drops its oldest beyond, unseen by the consumer: a
    // burst faster than the network needs room for all of it.
    const int room = count / 100 + 10;
    lsl_outlet outlet = lsl_create_outlet(info, 0, room > 360 ? room : 360);
    lsl_destroy_streaminfo(info);
    if (lsl_wait_for_consumers(outlet, 60.0) == 0) {
        std::fprintf(stderr, "lsl_marker_sender: nobody subscribed\n");
        return 1;
    }
    FILE* log = std::fopen((prefix + ".sent").c_str(), "w");
    if (log == nullptr) {
        return 1;
    }
    // A moment for the subscriber's inlet to finish opening.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 0; i < count; ++i) {
        const std::string text = "stimulus " + std::to_string(i + 1);
        const char* sample = text.c_str();
        const double stamp = lsl_local_clock();
        lsl_push_sample_strt(outlet, &sample, stamp);
        std::fprintf(log, "%s\t%.9f\n", text.c_str(), stamp);
        if (interval > 0.0 && (i + 1) % burst == 0) {
            std::fflush(log);
            std::this_thread::sleep_for(std::chrono::duration<double>(interval));
        }
    }
    std::fclose(log);
    FILE* done = std::fopen((prefix + ".done").c_str(), "w");
    if (done != nullptr) {
        std::fclose(done);
    }
    // Kept open a while so the last markers are fetched.
    std::this_thread::sleep_for(std::chrono::duration<double>(linger));
    lsl_destroy_outlet(outlet);
    return 0;
}
