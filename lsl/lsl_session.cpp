#include "lsl/lsl_session.h"

#include <cmath>
#include <string>

#include "core/gateway_failure.h"
#include "core/gateway_state.h"
#include "lsl/lsl_library.h"

namespace {

struct LslSession {
    LslPublisher publisher;
    LslMarkerInlet inlet;
};

// Made after the gateway state, so gone before it when the module unloads.
LslSession& lslSession() {
    gatewayState();
    static LslSession session;
    return session;
}

[[noreturn]] void misuse(const std::string& message) { raiseError("vexora:mex:invalidArgument", message); }

void checkFields(const LslFields& fields, const LslDescriptionElement& element) {
    for (const auto& [name, text] : fields) {
        checkLslDescriptionText(text, "Field \"" + name + "\" of \"" + element.name + "\"");
    }
}

}  // namespace

const LslDescriptionElement& lslAcquisitionElement() {
    static const LslDescriptionElement element{"acquisition",
                                               {"serial_number", "firmware", "resolution", "full_scale"}};
    return element;
}

const LslDescriptionElement& lslCapElement() {
    static const LslDescriptionElement element{"cap", {"name", "size", "labelscheme"}};
    return element;
}

const LslDescriptionElement& lslReferenceElement() {
    static const LslDescriptionElement element{"reference", {"label", "subtracted", "common_average"}};
    return element;
}

void checkLslRate(double rateHz) {
    if (!(rateHz > 0.0 && rateHz <= LslOutletSettings::kMaxRateHz)) {
        misuse("\"sample_frequency_hz\" must be above 0 and at most 100000.");
    }
}

std::int32_t checkLslBuffer(double bufferS) {
    if (!(bufferS >= 1.0 && bufferS <= LslOutletSettings::kMaxBufferS && bufferS == std::floor(bufferS))) {
        misuse("\"buffer_s\" must be a whole number of seconds from 1 to 360.");
    }
    return static_cast<std::int32_t>(bufferS);
}

void checkLslBufferedSamples(double rateHz, std::int32_t bufferS) {
    if (rateHz * bufferS > LslOutletSettings::kMaxBufferedSamples) {
        // An int's text: std::to_string of a long long brought in a unique
        // symbol the loader binds, and a module that binds one is never unloaded.
        misuse("\"buffer_s\" times \"sample_frequency_hz\" must be at most 6000000 samples (" +
               std::to_string(static_cast<int>(LslOutletSettings::kMaxBufferedSamples / rateHz)) + " s at this rate).");
    }
}

bool checkLslFormat(const std::string& format) {
    if (format != "double" && format != "float32") {
        misuse("\"format\" must be 'float32' or 'double'.");
    }
    return format == "float32";
}

void checkLslDescriptionText(const std::string& text, const std::string& what) {
    // liblsl's texts end at a zero character, so it would cut the text short.
    if (text.find('\0') != std::string::npos) {
        misuse(what + " holds a zero character.");
    }
    if (text.size() > kMaxLslDescriptionBytes) {
        misuse(what + " is longer than 256 bytes.");
    }
}

LslRowOutlet lslRowOutlet(const std::string& outlet) {
    if (outlet.empty() || outlet == "main") {
        return LslRowOutlet::Main;
    }
    if (outlet == "motion") {
        return LslRowOutlet::Motion;
    }
    if (outlet == "both") {
        return LslRowOutlet::Both;
    }
    misuse("An \"outlet\" of \"channels\" must be 'main', 'motion' or 'both'.");
}

void checkLslNames(const LslOutletSettings& settings) {
    for (const std::string* text : {&settings.name, &settings.sourceId, &settings.manufacturer, &settings.model}) {
        if (text->size() > kMaxLslDescriptionBytes) {
            misuse("The outlet's names are at most 256 bytes long.");
        }
    }
}

void checkLslOutletSettings(const LslOutletSettings& settings) {
    checkLslRate(settings.rateHz);
    checkLslBuffer(settings.bufferS);
    checkLslBufferedSamples(settings.rateHz, settings.bufferS);
    if (settings.channels.empty()) {
        misuse("\"channels\" must be a non-empty struct array with fields label, type and unit.");
    }
    for (const LslChannel& channel : settings.channels) {
        checkLslDescriptionText(channel.label, "A \"label\" of \"channels\"");
        checkLslDescriptionText(channel.type, "A \"type\" of \"channels\"");
        checkLslDescriptionText(channel.unit, "A \"unit\" of \"channels\"");
    }
    checkFields(settings.acquisition, lslAcquisitionElement());
    checkFields(settings.cap, lslCapElement());
    checkFields(settings.reference, lslReferenceElement());
    checkLslNames(settings);
}

void checkLslSubscribeValue(const std::string& value) {
    if (value.size() > kMaxLslDescriptionBytes) {
        misuse("The marker stream's name or type is at most 256 bytes long.");
    }
}

std::uint64_t checkLslBufferMarkers(std::int32_t asked) {
    if (asked < 1 || static_cast<std::uint64_t>(asked) > LslMarkerInlet::kMaxBufferMarkers) {
        misuse("\"buffer_markers\" must be from 1 to " + std::to_string(LslMarkerInlet::kMaxBufferMarkers) + ".");
    }
    return static_cast<std::uint64_t>(asked);
}

void checkLslSubscribeTimeout(double timeoutS) {
    if (!(timeoutS > 0.0 && timeoutS <= kMaxLslSubscribeTimeoutS)) {
        misuse("\"timeout_s\" must be above 0 and at most 60.");
    }
}

LslStatus openLsl(const LslOpenOptions& options) {
    checkLslOutletSettings(options.settings);
    const LslLibrary& library = loadLslLibrary(options.library);
    lslSession().publisher.open(library, options.settings);
    return lslStatus();
}

LslCloseResult closeLsl() {
    LslPublisher& publisher = lslSession().publisher;
    LslCloseResult result;
    result.closed = publisher.close();
    // Read after the close, so its own last pushes are counted.
    if (result.closed) {
        result.last = publisher.counts();
    }
    return result;
}

LslStatus lslStatus() {
    const LslLibrary* library = lslLibraryInProcess();
    LslStatus status;
    status.libraryLoaded = library != nullptr;
    if (library != nullptr) {
        status.library = library->path;
        status.libraryVersion = std::to_string(library->version / 100) + "." + std::to_string(library->version % 100);
    }
    status.outlet = lslSession().publisher.view();
    status.subscription = lslSession().inlet.view();
    return status;
}

LslPushResult pushLslMarkers(const std::vector<TappedMarker>& markers) {
    LslPublisher& publisher = lslSession().publisher;
    LslPushResult result;
    result.pushed = publisher.pushMarkers(markers);
    result.markersPushed = publisher.counts().markersPushed;
    return result;
}

LslSubscriptionView subscribeLsl(const LslSubscribeOptions& options) {
    checkLslSubscribeValue(options.value);
    checkLslSubscribeTimeout(options.timeoutS);
    const LslLibrary& library = loadLslLibrary(options.library);
    LslMarkerInlet& inlet = lslSession().inlet;
    inlet.subscribe(library, options.property, options.value, options.timeoutS, options.bufferMarkers,
                    lslSession().publisher.ownStreams());
    return inlet.view();
}

LslMarkerPull pullLslMarkers() { return lslSession().inlet.pull(); }

bool unsubscribeLsl() { return lslSession().inlet.unsubscribe(); }

void releaseLsl() noexcept {
    LslSession& session = lslSession();
    session.publisher.close();
    session.inlet.finish();  // no thread of ours outlives the module
}
