// vx_lsl_app's command line: what to connect to, how to stream, how to
// publish. A flag it does not know, or a value it cannot read, is refused
// with a message (exit code 2).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct AppOptions {
    std::string device;                 // empty: the first headset the scan finds
    std::int32_t rateHz = 250;          // the rate a connect gives, as the toolbox's
    std::vector<std::string> channels;  // electrodes to stream (sites or numbers from 1); empty: all
    std::int32_t bufferS = 10;          // liblsl's buffer per consumer, as vx_lsl_open's 'Buffer'
    std::string name;                   // empty: the headset's name
    bool singleLayout = false;          // every row in the EEG outlet ('Layout', 'single')
    bool float32 = false;
    bool waitForConsumers = false;  // start the stream once every sample outlet has a consumer
    std::string library;            // liblsl's absolute path, or empty
    bool help = false;
};

// A command line that cannot be read.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws UsageError with the message to show.
AppOptions parseAppOptions(const std::vector<std::string>& arguments);

// The text --help prints.
const char* appUsage();
