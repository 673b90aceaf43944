// annotate, get_annotations and clear_annotations against the SDK's own store.
#include <string>
#include <vector>

#include "support/gateway_fixture.h"

namespace {

using standin::Array;

Array messagePayload(const std::string& text) { return payloadOf({{"message", standin::makeChar(text)}}); }

TEST_F(GatewayTest, MessageIsCheckedBeforeTheDevice) {
    Array empty = messagePayload("");
    EXPECT_FAILS_WITH(command("annotate", empty.get()), "vexora:mex:invalidArgument",
                      "\"message\" must be a non-empty string.");
    EXPECT_FAILS_WITH(command("annotate"), "vexora:mex:invalidArgument", "\"message\" must be a non-empty string.");
    Array good = messagePayload("blink");
    EXPECT_FAILS_WITH(command("annotate", good.get()), "vexora:state:notConnected",
                      "No active EEG manager. Call vx_connect first.");
    installManager(false);
    EXPECT_FAILS_WITH(command("annotate", good.get()), "vexora:state:notConnected",
                      "No device connected. Call vx_connect first.");
}

TEST_F(GatewayTest, EveryAnnotationCommandNeedsAConnectedDevice) {
    for (const char* name : {"get_annotations", "clear_annotations"}) {
        EXPECT_FAILS_WITH(command(name), "vexora:state:notConnected", "No active EEG manager. Call vx_connect first.");
    }
}

TEST_F(GatewayTest, AnnotationsAreListedInTheSdksOrderWithTheirStamps) {
    connectFirstDevice();
    Array none = run("get_annotations");
    EXPECT_EQ(standin::fieldNames(none.get()), (std::vector<std::string>{"annotations", "timestamps"}));
    const mxArray* noTexts = standin::field(none.get(), "annotations");
    EXPECT_EQ(standin::className(noTexts), "cell");
    EXPECT_EQ(standin::rows(noTexts), 1u);
    EXPECT_EQ(standin::cols(noTexts), 0u);
    EXPECT_EQ(standin::rows(standin::field(none.get(), "timestamps")), 0u);
    EXPECT_EQ(standin::cols(standin::field(none.get(), "timestamps")), 0u);

    for (const char* text : {"a", "b"}) {
        Array payload = messagePayload(text);
        Array placed = run("annotate", payload.get());
        EXPECT_TRUE(standin::logicalValue(standin::field(placed.get(), "annotated")));
        EXPECT_EQ(standin::text(standin::field(placed.get(), "message")), text);
    }
    Array listed = run("get_annotations");
    const mxArray* texts = standin::field(listed.get(), "annotations");
    ASSERT_EQ(standin::cols(texts), 2u);
    EXPECT_EQ(standin::text(standin::cell(texts, 0)), "a");
    EXPECT_EQ(standin::text(standin::cell(texts, 1)), "b");
    const std::vector<double> stamps = standin::doubles(standin::field(listed.get(), "timestamps"));
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_LE(stamps[0], stamps[1]);

    Array cleared = run("clear_annotations");
    EXPECT_TRUE(standin::logicalValue(standin::field(cleared.get(), "cleared")));
    EXPECT_EQ(standin::cols(standin::field(run("get_annotations").get(), "annotations")), 0u);
    EXPECT_TRUE(standin::logicalValue(standin::field(run("clear_annotations").get(), "cleared")));
}

TEST_F(GatewayTest, RefusedAnnotationReportsTheSdkStatus) {
    connectFirstDevice();
    vxsim::setFault("vx_eeg_manager_annotate", {vxsim::FaultKind::Status, 10, ""});
    Array payload = messagePayload("stimulus 1");
    EXPECT_FAILS_WITH(command("annotate", payload.get()), "vexora:sdk:annotationUnavailableCalibrating",
                      "vx_eeg_manager_annotate failed with status VX_ERROR_ANNOTATION_UNAVAILABLE_CALIBRATING.");
}

TEST_F(GatewayTest, AnnotationSdkExceptionsAreNamed) {
    connectFirstDevice();
    Array payload = messagePayload("x");
    const struct {
        const char* command;
        const char* function;
        const mxArray* payload;
    } cases[] = {{"annotate", "vx_eeg_manager_annotate", payload.get()},
                 {"get_annotations", "vx_eeg_manager_get_annotations", nullptr},
                 {"clear_annotations", "vx_eeg_manager_clear_annotations", nullptr}};
    for (const auto& c : cases) {
        vxsim::setFault(c.function, {vxsim::FaultKind::ThrowOther, 0, ""});
        EXPECT_FAILS_WITH(command(c.command, c.payload), "vexora:sdk:nativeException",
                          std::string(c.function) + " threw an unknown native exception.");
    }
}

TEST_F(GatewayTest, IgnoredStatusesOfListAndClearAreNoError) {
    connectFirstDevice();
    vxsim::setFault("vx_eeg_manager_get_annotations", {vxsim::FaultKind::Status, 1, ""});
    vxsim::setFault("vx_eeg_manager_clear_annotations", {vxsim::FaultKind::Status, 1, ""});
    Array listed = run("get_annotations");
    EXPECT_EQ(standin::cols(standin::field(listed.get(), "annotations")), 0u);
    EXPECT_TRUE(standin::logicalValue(standin::field(run("clear_annotations").get(), "cleared")));
}

}  // namespace
