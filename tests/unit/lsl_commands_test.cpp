// The LSL commands without liblsl: the payload is checked before anything
// is loaded, a library that is missing or is not liblsl fails clearly, and
// nothing else of the gateway notices. (With liblsl itself: tests/lsl.)
#include <functional>
#include <string>
#include <vector>

#include "support/gateway_fixture.h"

namespace {

using standin::Array;

Array channelsOf(const std::vector<std::string>& labels) {
    Array channels = standin::makeStruct(1, labels.size(), {"label", "type", "unit"});
    for (std::size_t i = 0; i < labels.size(); ++i) {
        standin::setField(channels.get(), i, "label", standin::makeChar(labels[i]));
        standin::setField(channels.get(), i, "type", standin::makeChar("EEG"));
        standin::setField(channels.get(), i, "unit", standin::makeChar(i + 1 == labels.size() ? "" : "uV"));
    }
    return channels;
}

// A valid open's payload, with one field replaced or added (or none).
Array openPayload(const std::string& changed = "", Array value = Array()) {
    std::vector<std::pair<std::string, Array>> fields;
    fields.emplace_back("name", standin::makeChar("Headset"));
    fields.emplace_back("source_id", standin::makeChar("LYX-1"));
    fields.emplace_back("sample_frequency_hz", standin::makeDouble(1000));
    fields.emplace_back("channels", channelsOf({"Fz", "Counter"}));
    fields.emplace_back("library", standin::makeChar("/nonexistent/liblsl.so"));
    bool replaced = false;
    for (auto& field : fields) {
        if (field.first == changed) {
            field.second = std::move(value);
            replaced = true;
        }
    }
    if (!changed.empty() && !replaced) {
        fields.emplace_back(changed, std::move(value));
    }
    return payloadOf(std::move(fields));
}

class LslCommandsTest : public GatewayTest {};

struct OpenMisuse {
    const char* what;
    const char* field;
    std::function<Array()> value;
    const char* message;
};

const OpenMisuse kOpenMisuses[] = {
    {"no name", "name", [] { return Array(); }, "\"name\" must be a non-empty string."},
    {"a rate of 0", "sample_frequency_hz", [] { return standin::makeDouble(0); },
     "\"sample_frequency_hz\" must be above 0 and at most 100000."},
    {"a rate liblsl cannot buffer", "sample_frequency_hz", [] { return standin::makeDouble(1e7); },
     "\"sample_frequency_hz\" must be above 0 and at most 100000."},
    {"a buffer of 0 s", "buffer_s", [] { return standin::makeDouble(0); },
     "\"buffer_s\" must be a whole number of seconds from 1 to 360."},
    {"a buffer beyond 360 s", "buffer_s", [] { return standin::makeDouble(361); },
     "\"buffer_s\" must be a whole number of seconds from 1 to 360."},
    {"a label with a zero character", "channels", [] { return channelsOf({std::string("a\0b", 3)}); },
     "A \"label\" of \"channels\" holds a zero character."},
    {"an unknown format", "format", [] { return standin::makeChar("int16"); },
     "\"format\" must be 'float32' or 'double'."},
    {"channels that are texts", "channels", [] { return standin::makeChar("Fz"); },
     "\"channels\" must be a non-empty struct array with fields label, type and unit."},
    {"a label that is a number", "channels",
     [] {
         Array channels = channelsOf({"Fz"});
         standin::setField(channels.get(), 0, "label", standin::makeDouble(3));
         return channels;
     },
     "A \"label\" of \"channels\" must be a text."},
    {"a label of 300 bytes", "channels", [] { return channelsOf({std::string(300, 'x')}); },
     "A \"label\" of \"channels\" is longer than 256 bytes."},
    {"a relative library path", "library", [] { return standin::makeChar("liblsl.so"); },
     "\"library\" must be an absolute path to liblsl."},
};

class LslOpenMisuseTest : public LslCommandsTest, public ::testing::WithParamInterface<OpenMisuse> {};

TEST_P(LslOpenMisuseTest, IsRefusedBeforeAnyLibraryIsLoaded) {
    const OpenMisuse& c = GetParam();
    EXPECT_FAILS_WITH(command("lsl_open", openPayload(c.field, c.value()).get()), "vexora:mex:invalidArgument",
                      c.message);
    EXPECT_FALSE(flag(run("lsl_status"), "library_loaded"));
}

INSTANTIATE_TEST_SUITE_P(Table, LslOpenMisuseTest, ::testing::ValuesIn(kOpenMisuses), NameFromWhat());

TEST_F(LslCommandsTest, AMissingLibraryIsAClearErrorAndNothingElseChanges) {
    connectFirstDevice();
    const standin::CallResult opened = command("lsl_open", openPayload().get());
    EXPECT_EQ(opened.identifier, "vexora:lsl:notFound");
    EXPECT_NE(opened.message.find("liblsl could not be loaded (tried /nonexistent/liblsl.so"), std::string::npos)
        << opened.message;
    EXPECT_NE(opened.message.find("Install liblsl from its release packages"), std::string::npos);
    const Array status = run("lsl_status");
    EXPECT_FALSE(flag(status, "library_loaded"));
    EXPECT_FALSE(flag(status, "outlet_open"));
    // The stream runs and is read as without the outlet.
    run("start_stream");
    const Array read = run("read_chunk", payloadOf({{"timeout_ms", standin::makeDouble(2000)}}).get());
    EXPECT_TRUE(metaFlag(read, "available"));
    run("stop_stream");
    EXPECT_FALSE(flag(run("lsl_close"), "closed"));
}

TEST_F(LslCommandsTest, ALibraryThatIsNotLiblslIsCalledSo) {
    // The callback relay: a real shared library, without liblsl's functions.
    const standin::CallResult opened =
        command("lsl_open", openPayload("library", standin::makeChar(VX_CALLBACK_RELAY_MODULE)).get());
    EXPECT_FAILS_WITH(opened, "vexora:lsl:notLiblsl",
                      std::string("The library at ") + VX_CALLBACK_RELAY_MODULE +
                          " is not liblsl (it has no lsl_create_streaminfo).");
    EXPECT_FALSE(flag(run("lsl_status"), "library_loaded"));
}

TEST_F(LslCommandsTest, MarkersNeedASubscription) {
    EXPECT_FAILS_WITH(command("lsl_markers"), "vexora:lsl:notSubscribed",
                      "No LSL marker stream is subscribed; call lsl_subscribe first.");
    EXPECT_FALSE(flag(run("lsl_unsubscribe"), "unsubscribed"));
    EXPECT_FALSE(flag(run("lsl_status"), "subscribed"));
}

struct SubscribeMisuse {
    const char* what;
    std::function<Array()> payload;
    const char* message;
};

const SubscribeMisuse kSubscribeMisuses[] = {
    {"neither name nor type",
     [] {
         return payloadOf({{"timeout_s", standin::makeDouble(1)}});
     },
     "Give the marker stream's \"name\" or its \"type\" (one of them)."},
    {"both name and type",
     [] {
         return payloadOf({{"name", standin::makeChar("a")}, {"type", standin::makeChar("Markers")}});
     },
     "Give the marker stream's \"name\" or its \"type\" (one of them)."},
    {"a timeout of 0",
     [] {
         return payloadOf({{"type", standin::makeChar("Markers")}, {"timeout_s", standin::makeDouble(0)}});
     },
     "\"timeout_s\" must be above 0 and at most 60."},
    {"a timeout of two minutes",
     [] {
         return payloadOf({{"type", standin::makeChar("Markers")}, {"timeout_s", standin::makeDouble(120)}});
     },
     "\"timeout_s\" must be above 0 and at most 60."},
};

class LslSubscribeMisuseTest : public LslCommandsTest, public ::testing::WithParamInterface<SubscribeMisuse> {};

TEST_P(LslSubscribeMisuseTest, IsRefused) {
    const SubscribeMisuse& c = GetParam();
    EXPECT_FAILS_WITH(command("lsl_subscribe", c.payload().get()), "vexora:mex:invalidArgument", c.message);
}

INSTANTIATE_TEST_SUITE_P(Table, LslSubscribeMisuseTest, ::testing::ValuesIn(kSubscribeMisuses), NameFromWhat());

}  // namespace
