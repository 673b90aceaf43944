#include "gateway/lsl_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "lsl/lsl_session.h"
#include "mex_api/mex_failure.h"
#include "mex_api/payload_readers.h"
#include "mex_api/result_builders.h"
#include "stream/stream_tap.h"

namespace {

[[noreturn]] void misuse(const std::string& message) { raiseError("vexora:mex:invalidArgument", message); }

std::string optionalText(const mxArray* payload, const char* name) {
    return hasFieldValue(payload, name) ? readStringField(payload, name) : std::string();
}

// A text of the description: a character row (or empty) of at most
// kMaxLslDescriptionBytes, with no zero character (liblsl's texts end at
// one; the host's conversion would cut the text there, so it is looked for
// in the characters). `what` names it in the messages.
std::string descriptionText(const mxArray* value, const std::string& what) {
    if (value == nullptr || !mxIsChar(value) ||
        (!mxIsEmpty(value) && (mxGetNumberOfDimensions(value) != 2 || mxGetM(value) != 1))) {
        misuse(what + " must be a text.");
    }
    if (mxIsEmpty(value)) {
        return {};
    }
    const mxChar* units = mxGetChars(value);
    const std::size_t unitCount = mxGetNumberOfElements(value);
    if (units == nullptr || std::find(units, units + unitCount, mxChar(0)) != units + unitCount) {
        misuse(what + " holds a zero character.");
    }
    char* converted = mxArrayToString(value);
    if (converted == nullptr) {
        misuse("Could not decode " + what + ".");
    }
    std::string text(converted);
    mxFree(converted);
    checkLslDescriptionText(text, what);
    return text;
}

// Element `index`'s text field `name` of "channels" (may be empty).
std::string elementText(const mxArray* array, std::size_t index, const char* name) {
    return descriptionText(mxGetField(array, index, name), std::string("A \"") + name + "\" of \"channels\"");
}

// Element `index`'s optional "outlet": where the row goes.
LslRowOutlet elementOutlet(const mxArray* array, std::size_t index) {
    const mxArray* value = mxGetField(array, index, "outlet");
    return lslRowOutlet(value == nullptr ? std::string() : elementText(array, index, "outlet"));
}

// Element `index`'s optional "location": x, y, z in millimetres, or
// nothing (absent, empty or not finite).
void elementLocation(const mxArray* array, std::size_t index, LslChannel& channel) {
    const mxArray* value = mxGetField(array, index, "location");
    if (value == nullptr || mxIsEmpty(value)) {
        return;
    }
    if (!mxIsDouble(value) || mxGetNumberOfElements(value) != 3 || mxGetDoubles(value) == nullptr) {
        misuse("A \"location\" of \"channels\" must be three doubles (x, y, z in millimetres) or empty.");
    }
    const double* xyz = mxGetDoubles(value);
    if (std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2])) {
        channel.located = true;
        channel.x = xyz[0];
        channel.y = xyz[1];
        channel.z = xyz[2];
    }
}

std::vector<LslChannel> readChannels(const mxArray* payload) {
    const mxArray* channels = fieldValue(payload, "channels");
    if (channels == nullptr || !mxIsStruct(channels) || mxIsEmpty(channels)) {
        misuse("\"channels\" must be a non-empty struct array with fields label, type and unit.");
    }
    std::vector<LslChannel> read(mxGetNumberOfElements(channels));
    for (std::size_t i = 0; i < read.size(); ++i) {
        read[i].label = elementText(channels, i, "label");
        read[i].type = elementText(channels, i, "type");
        read[i].unit = elementText(channels, i, "unit");
        read[i].outlet = elementOutlet(channels, i);
        elementLocation(channels, i, read[i]);
    }
    return read;
}

// An optional element of the description: a scalar struct whose fields
// are texts: those of `element.fields` are taken, in that order.
LslFields readFields(const mxArray* payload, const LslDescriptionElement& element) {
    LslFields fields;
    const mxArray* value = fieldValue(payload, element.name);
    if (value == nullptr || mxIsEmpty(value)) {
        return fields;
    }
    const std::string what = std::string("\"") + element.name + "\"";
    if (!mxIsStruct(value) || mxGetNumberOfElements(value) != 1) {
        misuse(what + " must be a struct of texts.");
    }
    for (const char* field : element.fields) {
        const mxArray* text = mxGetField(value, 0, field);
        if (text != nullptr) {
            fields.emplace_back(field, descriptionText(text, std::string("Field \"") + field + "\" of " + what));
        }
    }
    return fields;
}

LslOutletSettings readOutletSettings(const mxArray* payload) {
    LslOutletSettings settings;
    settings.name = readStringField(payload, "name");
    settings.sourceId = readStringField(payload, "source_id");
    settings.manufacturer = optionalText(payload, "manufacturer");
    settings.model = optionalText(payload, "model");
    settings.rateHz = readNumberField(payload, "sample_frequency_hz", false);
    checkLslRate(settings.rateHz);
    if (hasFieldValue(payload, "buffer_s")) {
        settings.bufferS = checkLslBuffer(readNumberField(payload, "buffer_s", false));
    }
    checkLslBufferedSamples(settings.rateHz, settings.bufferS);
    settings.float32 = checkLslFormat(hasFieldValue(payload, "format") ? readStringField(payload, "format") : "double");
    if (hasFieldValue(payload, "publish_annotations")) {
        settings.publishAnnotations = readNumberField(payload, "publish_annotations", true) != 0.0;
    }
    settings.channels = readChannels(payload);
    settings.acquisition = readFields(payload, lslAcquisitionElement());
    settings.cap = readFields(payload, lslCapElement());
    settings.reference = readFields(payload, lslReferenceElement());
    checkLslNames(settings);
    return settings;
}

[[noreturn]] void misuseMessages() { misuse("\"messages\" must be a cell row of texts, or one text."); }

// One text of "messages": a character row (or empty), no zero character.
std::string messageText(const mxArray* value) {
    if (value == nullptr || !mxIsChar(value)) {
        misuseMessages();
    }
    if (mxIsEmpty(value)) {
        return {};
    }
    const mxChar* units = mxGetChars(value);
    const std::size_t unitCount = mxGetNumberOfElements(value);
    if (mxGetNumberOfDimensions(value) != 2 || mxGetM(value) != 1) {
        misuseMessages();
    }
    if (units == nullptr || std::find(units, units + unitCount, mxChar(0)) != units + unitCount) {
        misuse("Could not decode field \"messages\".");
    }
    char* converted = mxArrayToString(value);
    if (converted == nullptr) {
        misuse("Could not decode field \"messages\".");
    }
    std::string text(converted);
    mxFree(converted);
    return text;
}

bool isVector(const mxArray* value) {
    const std::size_t count = mxGetNumberOfElements(value);
    return mxGetNumberOfDimensions(value) == 2 && (mxGetM(value) == 1 || mxGetM(value) == count);
}

// "messages": a cell vector of texts, or one character row.
std::vector<std::string> readMarkerTexts(const mxArray* payload) {
    const mxArray* value = fieldValue(payload, "messages");
    if (value == nullptr || mxIsEmpty(value)) {
        misuseMessages();
    }
    if (mxIsChar(value)) {
        return {messageText(value)};
    }
    if (!mxIsCell(value) || !isVector(value)) {
        misuseMessages();
    }
    std::vector<std::string> texts(mxGetNumberOfElements(value));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = messageText(mxGetCell(value, i));
    }
    return texts;
}

// "clock_s": a double vector, one finite moment per message.
std::vector<double> readMarkerMoments(const mxArray* payload, std::size_t count) {
    const mxArray* value = fieldValue(payload, "clock_s");
    if (value == nullptr || !mxIsDouble(value) || mxGetNumberOfElements(value) != count || !isVector(value) ||
        mxGetDoubles(value) == nullptr) {
        misuse("\"clock_s\" must be a row of doubles, one per message.");
    }
    const double* values = mxGetDoubles(value);
    std::vector<double> moments(values, values + count);
    for (const double moment : moments) {
        if (!std::isfinite(moment)) {
            misuse("\"clock_s\" must be finite.");
        }
    }
    return moments;
}

mxArray* makeTexts(const std::vector<std::string>& texts) {
    mxArray* cells = mxCreateCellMatrix(1, texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        mxSetCell(cells, i, makeText(texts[i]));
    }
    return cells;
}

mxArray* makeStatus(const LslStatus& status) {
    const LslOutletView& outlet = status.outlet;
    const LslSubscriptionView& subscription = status.subscription;
    std::vector<std::string> labels;
    for (const LslChannel& channel : outlet.settings.channels) {
        labels.push_back(channel.label);
    }
    return makeResult({
        {"library_loaded", makeFlag(status.libraryLoaded)},
        {"library", makeText(status.library)},
        {"library_version", makeText(status.libraryVersion)},
        {"outlet_open", makeFlag(outlet.open)},
        {"name", makeText(outlet.settings.name)},
        {"source_id", makeText(outlet.settings.sourceId)},
        {"marker_name", makeText(outlet.markerName)},
        {"motion_name", makeText(outlet.motionName)},
        {"publish_annotations", makeFlag(outlet.open && outlet.settings.publishAnnotations)},
        {"channel_count", makeCount(outlet.settings.channels.size())},
        {"labels", makeTexts(labels)},
        {"format", makeText(outlet.open ? (outlet.settings.float32 ? "float32" : "double") : "")},
        {"sample_frequency_hz", makeNumber(outlet.settings.rateHz)},
        {"buffer_s", makeNumber(outlet.open ? outlet.settings.bufferS : 0)},
        {"samples_pushed", makeCount(outlet.counts.samplesPushed)},
        {"chunks_pushed", makeCount(outlet.counts.chunksPushed)},
        {"chunks_skipped", makeCount(outlet.counts.chunksSkipped)},
        {"chunks_dropped", makeCount(outlet.counts.chunksDropped)},
        {"markers_pushed", makeCount(outlet.counts.markersPushed)},
        {"chunks_at_other_rate", makeCount(outlet.counts.chunksAtOtherRate)},
        {"has_consumers", makeFlag(outlet.hasConsumers)},
        {"subscribed", makeFlag(subscription.subscribed)},
        {"subscribed_name", makeText(subscription.name)},
        {"subscribed_type", makeText(subscription.type)},
        {"subscribed_source_id", makeText(subscription.sourceId)},
        {"subscribed_lost", makeCount(subscription.lost)},
    });
}

}  // namespace

mxArray* handleLslOpen(const mxArray* payload) {
    LslOpenOptions options;
    options.settings = readOutletSettings(payload);
    options.library = optionalText(payload, "library");
    return makeStatus(openLsl(options));
}

mxArray* handleLslClose(const mxArray*) {
    const LslCloseResult result = closeLsl();
    return makeResult({
        {"closed", makeFlag(result.closed)},
        {"samples_pushed", makeCount(result.last.samplesPushed)},
        {"chunks_dropped", makeCount(result.last.chunksDropped)},
        {"chunks_skipped", makeCount(result.last.chunksSkipped)},
        {"markers_pushed", makeCount(result.last.markersPushed)},
    });
}

mxArray* handleLslPushMarkers(const mxArray* payload) {
    const std::vector<std::string> texts = readMarkerTexts(payload);
    const std::vector<double> moments = readMarkerMoments(payload, texts.size());
    std::vector<TappedMarker> markers(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        markers[i] = TappedMarker{texts[i], moments[i]};
    }
    const LslPushResult result = pushLslMarkers(markers);
    return makeResult({
        {"pushed", makeCount(result.pushed)},
        {"markers_pushed", makeCount(result.markersPushed)},
    });
}

mxArray* handleLslStatus(const mxArray*) { return makeStatus(lslStatus()); }

mxArray* handleLslSubscribe(const mxArray* payload) {
    const bool byName = hasFieldValue(payload, "name");
    const bool byType = hasFieldValue(payload, "type");
    if (byName == byType) {
        misuse("Give the marker stream's \"name\" or its \"type\" (one of them).");
    }
    LslSubscribeOptions options;
    options.property = byName ? "name" : "type";
    options.value = readStringField(payload, byName ? "name" : "type");
    checkLslSubscribeValue(options.value);
    if (hasFieldValue(payload, "buffer_markers")) {
        options.bufferMarkers =
            checkLslBufferMarkers(truncateToInt32(readNumberField(payload, "buffer_markers", false)));
    }
    if (hasFieldValue(payload, "timeout_s")) {
        options.timeoutS = readNumberField(payload, "timeout_s", false);
        checkLslSubscribeTimeout(options.timeoutS);
    }
    options.library = optionalText(payload, "library");
    const LslSubscriptionView view = subscribeLsl(options);
    return makeResult({
        {"subscribed", makeFlag(true)},
        {"name", makeText(view.name)},
        {"type", makeText(view.type)},
        {"source_id", makeText(view.sourceId)},
        {"correction_s", makeNumber(view.correctionS)},
        {"buffer_markers", makeCount(view.bufferMarkers)},
    });
}

mxArray* handleLslMarkers(const mxArray*) {
    const LslMarkerPull pulled = pullLslMarkers();
    std::vector<std::string> texts;
    std::vector<double> times;
    std::vector<double> sent;
    for (const LslMarker& marker : pulled.markers) {
        texts.push_back(marker.text);
        times.push_back(marker.hostTimeS);
        sent.push_back(marker.sentTimeS);
    }
    return makeResult({
        {"texts", makeTexts(texts)},
        {"times", makeRowOrEmpty(times)},
        {"sent_times", makeRowOrEmpty(sent)},
        {"correction_s", makeNumber(pulled.correctionS)},
        {"refused", makeCount(pulled.refused)},
        {"lost", makeCount(pulled.lost)},
    });
}

mxArray* handleLslUnsubscribe(const mxArray*) { return makeResult({{"unsubscribed", makeFlag(unsubscribeLsl())}}); }
