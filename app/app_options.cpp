#include "app/app_options.h"

#include <cerrno>
#include <cstdlib>

namespace {

// A whole number from `low` to `high`, or a UsageError naming `flag`.
std::int32_t wholeNumber(const std::string& flag, const std::string& text, std::int32_t low, std::int32_t high) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || value < low || value > high) {
        throw UsageError(flag + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                         " (got '" + text + "').");
    }
    return static_cast<std::int32_t>(value);
}

std::vector<std::string> commaSeparated(const std::string& flag, const std::string& text) {
    std::vector<std::string> items;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (item.empty()) {
            std::string message = flag;
            message += " needs electrodes separated by commas (got '";
            message += text;
            message += "').";
            throw UsageError(message);
        }
        items.push_back(item);
        if (comma == std::string::npos) {
            return items;
        }
        from = comma + 1;
    }
}

}  // namespace

const char* appUsage() {
    return "Usage: vx_lsl_app [options]\n"
           "Puts a Vexora headset on the Lab Streaming Layer: scans, connects, sets the rate and\n"
           "channels, starts the stream and publishes it (EEG, motion and markers, as vx_lsl_open\n"
           "does) until interrupted (Ctrl-C or SIGTERM), with a status line once a second. A lost\n"
           "link is restored (same headset, same settings, a new stream).\n"
           "\n"
           "  --device NAME     the headset to connect to (default: the first one found)\n"
           "  --rate HZ         the sample rate (default 250)\n"
           "  --channels LIST   the electrodes to stream, by site or number from 1, separated by\n"
           "                    commas (Fp1,Fp2,Cz or 1,2,7; default: all)\n"
           "  --buffer S        seconds liblsl keeps for a consumer that lags, 1 to 360 (default 10)\n"
           "  --name NAME       the stream's name (default: the headset's name)\n"
           "  --layout LAYOUT   streams (default: EEG and motion apart) or single (one EEG stream)\n"
           "  --format FORMAT   double (default) or float32\n"
           "  --library PATH    liblsl's absolute path, when the loader does not find it\n"
           "  --wait-for-consumers\n"
           "                    start the stream only once each sample stream has a consumer (a\n"
           "                    recorder started first then gets every sample from the first)\n"
           "  --help            this text\n";
}

AppOptions parseAppOptions(const std::vector<std::string>& arguments) {
    AppOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            continue;
        }
        if (flag == "--wait-for-consumers") {
            options.waitForConsumers = true;
            continue;
        }
        const bool known = flag == "--device" || flag == "--rate" || flag == "--channels" || flag == "--buffer" ||
                           flag == "--name" || flag == "--layout" || flag == "--format" || flag == "--library";
        if (!known) {
            throw UsageError("Unknown option '" + flag + "' (vx_lsl_app --help lists the options).");
        }
        if (i + 1 >= arguments.size()) {
            throw UsageError(flag + " needs a value.");
        }
        const std::string& value = arguments[++i];
        if (flag == "--device") {
            options.device = value;
        } else if (flag == "--rate") {
            options.rateHz = wholeNumber(flag, value, 1, 100000);
        } else if (flag == "--channels") {
            options.channels = commaSeparated(flag, value);
        } else if (flag == "--buffer") {
            options.bufferS = wholeNumber(flag, value, 1, 360);
        } else if (flag == "--name") {
            options.name = value;
        } else if (flag == "--layout") {
            if (value != "streams" && value != "single") {
                throw UsageError("--layout must be 'streams' or 'single' (got '" + value + "').");
            }
            options.singleLayout = value == "single";
        } else if (flag == "--format") {
            if (value != "double" && value != "float32") {
                throw UsageError("--format must be 'double' or 'float32' (got '" + value + "').");
            }
            options.float32 = value == "float32";
        } else {
            options.library = value;
        }
    }
    return options;
}
