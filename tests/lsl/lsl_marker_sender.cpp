// A stimulus program of another process, built on liblsl itself: it offers
// a marker stream, waits for a subscriber, sends markers with stamps on its
// own liblsl clock, and writes each text and stamp it sent to PREFIX.sent.
//
// Usage: lsl_marker_sender NAME COUNT INTERVAL_S PREFIX
#include <lsl_c.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: lsl_marker_sender NAME COUNT INTERVAL_S PREFIX\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const double interval = std::atof(argv[3]);
    lsl_streaminfo info = lsl_create_streaminfo(argv[1], "Markers", 1, LSL_IRREGULAR_RATE, cft_string, "marker-sender");
    lsl_outlet outlet = lsl_create_outlet(info, 0, 360);
    lsl_destroy_streaminfo(info);
    if (lsl_wait_for_consumers(outlet, 60.0) == 0) {
        std::fprintf(stderr, "lsl_marker_sender: nobody subscribed\n");
        return 1;
    }
    FILE* log = std::fopen((std::string(argv[4]) + ".sent").c_str(), "w");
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
        std::fflush(log);
        std::this_thread::sleep_for(std::chrono::duration<double>(interval));
    }
    std::fclose(log);
    // Kept open a while so the last markers are fetched.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    lsl_destroy_outlet(outlet);
    return 0;
}
