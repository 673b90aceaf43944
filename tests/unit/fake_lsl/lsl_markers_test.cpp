// The marker outlet and the marker inlet against a stand-in liblsl
// (fake_liblsl.h): events pushed at their own moments, annotate's copy
// published or not, lsl_close pushing what waits, texts bounded on the way
// out, and an inlet that holds a large burst and counts whatever it cannot.
// (With liblsl itself, LabRecorder and pyxdf: tests/lsl.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fake_liblsl.h"
#include "stream/host_clock.h"
#include "support/gateway_fixture.h"

namespace {

using standin::Array;
using namespace std::chrono_literals;

Array channels() {
    Array rows = standin::makeStruct(1, 2, {"label", "type", "unit"});
    for (std::size_t i = 0; i < 2; ++i) {
        standin::setField(rows.get(), i, "label", standin::makeChar(i == 0 ? "Fz" : "Counter"));
        standin::setField(rows.get(), i, "type", standin::makeChar("EEG"));
        standin::setField(rows.get(), i, "unit", standin::makeChar("uV"));
    }
    return rows;
}

Array openPayload(Array publishAnnotations = Array()) {
    std::vector<std::pair<std::string, Array>> fields;
    fields.emplace_back("name", standin::makeChar("Headset"));
    fields.emplace_back("source_id", standin::makeChar("LYX-1"));
    fields.emplace_back("sample_frequency_hz", standin::makeDouble(500));
    fields.emplace_back("channels", channels());
    fields.emplace_back("library", standin::makeChar(VX_FAKE_LIBLSL));
    if (publishAnnotations) {
        fields.emplace_back("publish_annotations", std::move(publishAnnotations));
    }
    return payloadOf(std::move(fields));
}

Array texts(const std::vector<std::string>& values) {
    Array cells = standin::makeCell(1, values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        mxSetCell(cells.get(), i, standin::makeChar(values[i]).release());
    }
    return cells;
}

Array row(const std::vector<double>& values) { return standin::makeDoubleMatrix(1, values.size(), values); }

Array pushPayload(Array messages, Array moments) {
    return payloadOf({{"messages", std::move(messages)}, {"clock_s", std::move(moments)}});
}

std::vector<fakelsl::Pushed> markersPushed() {
    std::vector<fakelsl::Pushed> markers;
    for (const fakelsl::Pushed& pushed : fakelsl::pushed()) {
        if (pushed.outlet == "Headset Markers") {
            markers.push_back(pushed);
        }
    }
    return markers;
}

std::string textOf(const mxArray* result, const char* field, std::size_t index) {
    const mxArray* cells = mxGetField(result, 0, field);
    char* converted = mxArrayToString(mxGetCell(cells, index));
    std::string text(converted);
    mxFree(converted);
    return text;
}

class LslMarkersTest : public GatewayTest {
protected:
    void SetUp() override {
        GatewayTest::SetUp();
        fakelsl::reset();
    }
    void TearDown() override {
        run("lsl_close");
        run("lsl_unsubscribe");
        fakelsl::reset();
        GatewayTest::TearDown();
    }

    // Waits until the inlet's thread has taken everything sent.
    static void waitUntilDrained() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (fakelsl::waiting() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(fakelsl::waiting(), 0U) << "the inlet's thread did not drain liblsl";
        std::this_thread::sleep_for(20ms);  // its last marker queued
    }
};

// ---- the outlet ----

TEST_F(LslMarkersTest, EventsGoOutAtTheirOwnMomentsInTheOrderGiven) {
    run("lsl_open", openPayload().get());
    const double now = hostClockSeconds();
    const std::vector<double> moments{now - 3.0, now - 1.0, now - 2.0};
    const Array result = run("lsl_push_markers", pushPayload(texts({"a", "b", "c"}), row(moments)).get());
    EXPECT_EQ(number(result, "pushed"), 3);
    EXPECT_EQ(number(result, "markers_pushed"), 3);
    run("lsl_push_markers", pushPayload(standin::makeChar("one text"), standin::makeDouble(now)).get());
    const std::vector<fakelsl::Pushed> markers = markersPushed();
    ASSERT_EQ(markers.size(), 4U);
    const std::vector<std::string> order{"a", "b", "c", "one text"};
    for (std::size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(markers[i].text, order[i]);
        // The fake's clock is the host's: only the measured offset between them, well below a microsecond.
        const double expected = i < 3 ? moments[i] : now;
        EXPECT_NEAR(markers[i].stamp, expected, 5e-6) << order[i];
    }
    EXPECT_EQ(number(run("lsl_status"), "markers_pushed"), 4);
}

TEST_F(LslMarkersTest, WithNoOutletOpenPushingFailsInTheLslArea) {
    EXPECT_FAILS_WITH(command("lsl_push_markers", pushPayload(texts({"a"}), row({1.0})).get()), "vexora:lsl:notOpen",
                      "No LSL outlet is open; call lsl_open first.");
    run("lsl_open", openPayload().get());
    run("lsl_close");
    EXPECT_FAILS_WITH(command("lsl_push_markers", pushPayload(texts({"a"}), row({1.0})).get()), "vexora:lsl:notOpen",
                      "No LSL outlet is open; call lsl_open first.");
    EXPECT_TRUE(markersPushed().empty());
}

struct PushMisuse {
    const char* what;
    std::function<Array()> payload;
    const char* message;
};

const char* const kNotTexts = "\"messages\" must be a cell row of texts, or one text.";
const char* const kNotMoments = "\"clock_s\" must be a row of doubles, one per message.";

const PushMisuse kPushMisuses[] = {
    {"no messages",
     [] {
         return payloadOf({{"clock_s", row({1.0})}});
     },
     kNotTexts},
    {"messages that are numbers", [] { return pushPayload(standin::makeDouble(3), row({1.0})); }, kNotTexts},
    {"a cell holding a number",
     [] {
         Array cells = texts({"a", "b"});
         mxSetCell(cells.get(), 1, standin::makeDouble(2).release());
         return pushPayload(std::move(cells), row({1.0, 2.0}));
     },
     kNotTexts},
    {"a cell with an element never set",
     [] {
         return pushPayload(standin::makeCell(1, 2), row({1.0, 2.0}));
     },
     kNotTexts},
    {"a cell matrix",
     [] {
         return pushPayload(standin::makeCell(2, 2), row({1.0, 2.0, 3.0, 4.0}));
     },
     kNotTexts},
    {"a text of two rows", [] { return pushPayload(standin::makeCharMatrix(2, 3), row({1.0})); }, kNotTexts},
    {"a text with a zero character", [] { return pushPayload(texts({std::string("a\0b", 3)}), row({1.0})); },
     "Could not decode field \"messages\"."},
    {"no moments",
     [] {
         return payloadOf({{"messages", texts({"a"})}});
     },
     kNotMoments},
    {"fewer moments than messages",
     [] {
         return pushPayload(texts({"a", "b"}), row({1.0}));
     },
     kNotMoments},
    {"moments of another class",
     [] { return pushPayload(texts({"a"}), standin::makeNumeric(standin::ClassId::Int32, 1, 1, {5})); }, kNotMoments},
    {"moments as a matrix",
     [] {
         return pushPayload(texts({"a", "b", "c", "d"}), standin::makeDoubleMatrix(2, 2, {1, 2, 3, 4}));
     },
     kNotMoments},
    {"a moment that is not a number",
     [] {
         return pushPayload(texts({"a", "b"}), row({1.0, NAN}));
     },
     "\"clock_s\" must be finite."},
    {"an infinite moment", [] { return pushPayload(texts({"a"}), row({INFINITY})); }, "\"clock_s\" must be finite."},
};

class LslPushMisuseTest : public LslMarkersTest, public ::testing::WithParamInterface<PushMisuse> {};

TEST_P(LslPushMisuseTest, IsRefusedAndPushesNothing) {
    run("lsl_open", openPayload().get());
    const PushMisuse& c = GetParam();
    EXPECT_FAILS_WITH(command("lsl_push_markers", c.payload().get()), "vexora:mex:invalidArgument", c.message);
    EXPECT_TRUE(markersPushed().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, LslPushMisuseTest, ::testing::ValuesIn(kPushMisuses), NameFromWhat());

TEST_F(LslMarkersTest, MisuseIsReportedBeforeAMissingOutlet) {
    EXPECT_FAILS_WITH(command("lsl_push_markers", pushPayload(texts({"a"}), row({NAN})).get()),
                      "vexora:mex:invalidArgument", "\"clock_s\" must be finite.");
}

struct BoundCase {
    const char* what;
    std::string text;
    std::string published;
};

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

const BoundCase kBoundCases[] = {
    {"a text of 100 kB", std::string(100000, 'x'), std::string(1024, 'x')},
    // 3-byte characters: 341 fit in 1024 bytes; the 342nd would cross the bound.
    {"a long text cut on a character's edge", repeated("\xE2\x82\xAC", 600), repeated("\xE2\x82\xAC", 341)},
    {"a text within the bound", "stimulus \xC3\xA9", "stimulus \xC3\xA9"},
};

class LslMarkerBoundTest : public LslMarkersTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(LslMarkerBoundTest, PushedTextsGoOutBoundedOnACharactersEdge) {
    const BoundCase& c = GetParam();
    run("lsl_open", openPayload().get());
    run("lsl_push_markers", pushPayload(texts({c.text}), row({1.0})).get());
    const std::vector<fakelsl::Pushed> markers = markersPushed();
    ASSERT_EQ(markers.size(), 1U);
    EXPECT_EQ(markers[0].text, c.published);
}

TEST_P(LslMarkerBoundTest, AnAnnotationsTextGoesOutBoundedAndAnnotateAnswersAsBefore) {
    const BoundCase& c = GetParam();
    connectFirstDevice();
    run("lsl_open", openPayload().get());
    const Array answer = run("annotate", payloadOf({{"message", standin::makeChar(c.text)}}).get());
    // The SDK and the result keep the whole text: only the outlet's copy is cut.
    char* echoed = mxArrayToString(mxGetField(answer.get(), 0, "message"));
    EXPECT_EQ(std::string(echoed), c.text);
    mxFree(echoed);
    EXPECT_EQ(textOf(run("get_annotations").get(), "annotations", 0), c.text);
    run("lsl_close");
    const std::vector<fakelsl::Pushed> markers = markersPushed();
    ASSERT_EQ(markers.size(), 1U);
    EXPECT_EQ(markers[0].text, c.published);
}

INSTANTIATE_TEST_SUITE_P(Table, LslMarkerBoundTest, ::testing::ValuesIn(kBoundCases), NameFromWhat());

struct PublishCase {
    const char* what;
    std::function<Array()> field;  // publish_annotations, or none
    bool published;
};

const PublishCase kPublishCases[] = {
    {"by default", [] { return Array(); }, true},
    {"when asked", [] { return standin::makeLogical(true); }, true},
    {"not when told not to", [] { return standin::makeLogical(false); }, false},
    {"not when told so with a number", [] { return standin::makeDouble(0); }, false},
};

class LslPublishAnnotationsTest : public LslMarkersTest, public ::testing::WithParamInterface<PublishCase> {};

TEST_P(LslPublishAnnotationsTest, AnnotateOffersItsTextToTheOutletOnlyWhenAsked) {
    const PublishCase& c = GetParam();
    connectFirstDevice();
    const Array opened = run("lsl_open", openPayload(c.field()).get());
    EXPECT_EQ(flag(opened, "publish_annotations"), c.published);
    run("annotate", payloadOf({{"message", standin::makeChar("eyes closed")}}).get());
    // Events pushed with their own moments go out either way.
    run("lsl_push_markers", pushPayload(texts({"event"}), row({hostClockSeconds()})).get());
    const Array closed = run("lsl_close");
    // annotate's copy goes out from the outlets' thread, a push at once: in either order.
    std::vector<std::string> published;
    for (const fakelsl::Pushed& marker : markersPushed()) {
        published.push_back(marker.text);
    }
    std::sort(published.begin(), published.end());
    const std::vector<std::string> expected =
        c.published ? std::vector<std::string>{"event", "eyes closed"} : std::vector<std::string>{"event"};
    EXPECT_EQ(published, expected);
    EXPECT_EQ(number(closed, "markers_pushed"), static_cast<double>(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, LslPublishAnnotationsTest, ::testing::ValuesIn(kPublishCases), NameFromWhat());

TEST_F(LslMarkersTest, CloseRightAfterAnAnnotationPushesItAndCountsIt) {
    connectFirstDevice();
    for (int round = 0; round < 60; ++round) {
        // A listener on the last rounds: close then waits for liblsl to send.
        fakelsl::setConsumers(round >= 57);
        run("lsl_open", openPayload().get());
        const std::string text = "end " + std::to_string(round);
        run("annotate", payloadOf({{"message", standin::makeChar(text)}}).get());
        const Array closed = run("lsl_close");
        const std::vector<fakelsl::Pushed> markers = markersPushed();
        ASSERT_EQ(markers.size(), 1U) << "round " << round;
        EXPECT_EQ(markers[0].text, text);
        EXPECT_EQ(number(closed, "markers_pushed"), 1) << "round " << round;
        fakelsl::reset();
    }
    const Array again = run("lsl_close");
    EXPECT_FALSE(flag(again, "closed"));
    EXPECT_EQ(number(again, "markers_pushed"), 0);
}

// ---- the inlet ----

Array subscribePayload(Array buffer = Array()) {
    std::vector<std::pair<std::string, Array>> fields;
    fields.emplace_back("name", standin::makeChar(fakelsl::kStreamName));
    fields.emplace_back("library", standin::makeChar(VX_FAKE_LIBLSL));
    if (buffer) {
        fields.emplace_back("buffer_markers", std::move(buffer));
    }
    return payloadOf(std::move(fields));
}

// Everything that waits, pulled as MATLAB does (at most 10000 a call).
struct Pulled {
    std::vector<std::string> texts;
    double lost = -1;
    double refused = 0;
    int calls = 0;
};

Pulled pullAll(const std::function<Array()>& pull) {
    Pulled pulled;
    for (;;) {
        const Array result = pull();
        ++pulled.calls;
        const std::size_t count = mxGetNumberOfElements(mxGetField(result.get(), 0, "texts"));
        for (std::size_t i = 0; i < count; ++i) {
            pulled.texts.push_back(textOf(result.get(), "texts", i));
        }
        pulled.lost = number(result, "lost");
        pulled.refused += number(result, "refused");
        if (count == 0) {
            return pulled;
        }
    }
}

TEST_F(LslMarkersTest, ABurstOfAHundredThousandMarkersArrivesWholeWithTheDefaultBuffer) {
    const Array subscribed = run("lsl_subscribe", subscribePayload().get());
    EXPECT_EQ(number(subscribed, "buffer_markers"), 100000);
    // liblsl's buffer (hundreds of markers) holds the burst too.
    EXPECT_GE(fakelsl::inletBufferLength(), 1000);
    constexpr int kBurst = 100000;
    for (int i = 1; i <= kBurst; ++i) {
        fakelsl::send("m" + std::to_string(i), 10.0 + i * 1e-6);
    }
    waitUntilDrained();
    const Pulled pulled = pullAll([&] { return run("lsl_markers"); });
    ASSERT_EQ(pulled.texts.size(), static_cast<std::size_t>(kBurst));
    EXPECT_EQ(pulled.texts.front(), "m1");
    EXPECT_EQ(pulled.texts.back(), "m100000");
    EXPECT_EQ(pulled.lost, 0);
    EXPECT_GE(pulled.calls, 11);  // at most 10000 a call
    EXPECT_EQ(fakelsl::droppedByBuffer(), 0U);
}

TEST_F(LslMarkersTest, BeyondASmallBufferTheOldestAreLostAndCountedForTheSubscription) {
    run("lsl_subscribe", subscribePayload(standin::makeDouble(1000)).get());
    for (int i = 1; i <= 5000; ++i) {
        fakelsl::send("m" + std::to_string(i), 10.0 + i * 1e-3);
    }
    fakelsl::send("no time", NAN);
    waitUntilDrained();
    EXPECT_EQ(fakelsl::droppedByBuffer(), 0U) << "liblsl kept up: every loss is the gateway's, counted";
    EXPECT_EQ(number(run("lsl_status"), "subscribed_lost"), 4000);
    const Pulled pulled = pullAll([&] { return run("lsl_markers"); });
    ASSERT_EQ(pulled.texts.size(), 1000U);
    EXPECT_EQ(pulled.texts.front(), "m4001");  // the newest thousand
    EXPECT_EQ(pulled.texts.back(), "m5000");
    EXPECT_EQ(pulled.lost, 4000);  // cumulative: every pull says so
    EXPECT_EQ(pulled.refused, 1);  // a stamp that is no time is refused, not lost
    // A new subscription counts from nothing.
    run("lsl_unsubscribe");
    run("lsl_subscribe", subscribePayload(standin::makeDouble(1000)).get());
    EXPECT_EQ(number(run("lsl_markers"), "lost"), 0);
    EXPECT_EQ(number(run("lsl_status"), "subscribed_lost"), 0);
}

TEST_F(LslMarkersTest, MarkersWaitInTheInletWhileMatlabIsBusyAndComeInOrder) {
    run("lsl_subscribe", subscribePayload(standin::makeDouble(50)).get());
    std::thread sender([] {
        for (int i = 1; i <= 40; ++i) {
            fakelsl::send("m" + std::to_string(i), 1.0 * i);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<std::string> got;
    for (int k = 0; k < 20 && got.size() < 40; ++k) {
        const Pulled pulled = pullAll([&] { return run("lsl_markers"); });
        got.insert(got.end(), pulled.texts.begin(), pulled.texts.end());
        EXPECT_EQ(pulled.lost, 0);
        std::this_thread::sleep_for(5ms);
    }
    sender.join();
    waitUntilDrained();
    const Pulled rest = pullAll([&] { return run("lsl_markers"); });
    got.insert(got.end(), rest.texts.begin(), rest.texts.end());
    ASSERT_EQ(got.size(), 40U);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], "m" + std::to_string(i + 1));
    }
}

// ---- whose stream a subscription takes ----

struct Lookup {
    const char* what;
    bool outletOpen;
    bool otherProgram;  // the other program's marker stream is there
    const char* property;
    const char* value;
    const char* takes;       // the stream's name, or empty when refused
    const char* identifier;  // when refused
    const char* message;
};

const Lookup kLookups[] = {
    {"by type with the outlet open the other programs stream", true, true, "type", "Markers", fakelsl::kStreamName, "",
     ""},
    {"by type with no outlet open the other programs stream", false, true, "type", "Markers", fakelsl::kStreamName, "",
     ""},
    {"by type when only the own marker outlet answers", true, false, "type", "Markers", "", "vexora:lsl:ownStream",
     "The only LSL stream with type \"Markers\" found within the timeout is this gateway's own outlet \"Headset "
     "Markers\"; start the other program's stream first, or give its name."},
    {"by the own marker outlets name", true, true, "name", "Headset Markers", "", "vexora:lsl:ownStream",
     "The only LSL stream with name \"Headset Markers\" found within the timeout is this gateway's own outlet "
     "\"Headset Markers\"; start the other program's stream first, or give its name."},
    {"by the type of the own sample outlet", true, true, "type", "EEG", "", "vexora:lsl:ownStream",
     "The only LSL stream with type \"EEG\" found within the timeout is this gateway's own outlet \"Headset\"; "
     "start the other program's stream first, or give its name."},
    {"by type when nothing answers", false, false, "type", "Markers", "", "vexora:lsl:streamNotFound",
     "No LSL stream with type \"Markers\" was found within the timeout."},
};

std::string textField(const Array& result, const char* field) {
    char* converted = mxArrayToString(mxGetField(result.get(), 0, field));
    std::string value(converted);
    mxFree(converted);
    return value;
}

class LslLookupTest : public LslMarkersTest, public ::testing::WithParamInterface<Lookup> {};

TEST_P(LslLookupTest, TakesAnotherProgramsStreamNeverThisGatewaysOwn) {
    const Lookup& c = GetParam();
    fakelsl::setOtherStream(c.otherProgram);
    if (c.outletOpen) {
        run("lsl_open", openPayload().get());
    }
    const Array payload = payloadOf({{c.property, standin::makeChar(c.value)},
                                     {"timeout_s", standin::makeDouble(0.1)},
                                     {"library", standin::makeChar(VX_FAKE_LIBLSL)}});
    if (*c.takes != '\0') {
        const Array subscribed = run("lsl_subscribe", payload.get());
        EXPECT_EQ(textField(subscribed, "name"), c.takes);
        EXPECT_EQ(textField(run("lsl_status"), "subscribed_name"), c.takes);
        fakelsl::send("from the other program", 1.0);
        waitUntilDrained();
        const Pulled pulled = pullAll([&] { return run("lsl_markers"); });
        EXPECT_EQ(pulled.texts, std::vector<std::string>{"from the other program"});
    } else {
        EXPECT_FAILS_WITH(command("lsl_subscribe", payload.get()), c.identifier, c.message);
        EXPECT_FALSE(flag(run("lsl_status"), "subscribed"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LslLookupTest, ::testing::ValuesIn(kLookups), NameFromWhat());

struct BufferMisuse {
    const char* what;
    std::function<Array()> value;
    const char* message;
};

const BufferMisuse kBufferMisuses[] = {
    {"none", [] { return standin::makeDouble(0); }, "\"buffer_markers\" must be from 1 to 1000000."},
    {"above a million", [] { return standin::makeDouble(1000001); }, "\"buffer_markers\" must be from 1 to 1000000."},
    {"a text", [] { return standin::makeChar("x"); }, "\"buffer_markers\" must be numeric."},
    {"not a number", [] { return standin::makeDouble(NAN); }, "\"buffer_markers\" must be finite."},
};

class LslBufferMisuseTest : public LslMarkersTest, public ::testing::WithParamInterface<BufferMisuse> {};

TEST_P(LslBufferMisuseTest, IsRefusedAndNothingIsSubscribed) {
    const BufferMisuse& c = GetParam();
    EXPECT_FAILS_WITH(command("lsl_subscribe", subscribePayload(c.value()).get()), "vexora:mex:invalidArgument",
                      c.message);
    EXPECT_FALSE(flag(run("lsl_status"), "subscribed"));
}

INSTANTIATE_TEST_SUITE_P(Table, LslBufferMisuseTest, ::testing::ValuesIn(kBufferMisuses), NameFromWhat());

}  // namespace
