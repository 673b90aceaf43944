// annotate, get_annotations and clear_annotations against the SDK's own store.
#include <ostream>
#include <string>
#include <vector>

#include "support/gateway_fixture.h"

namespace {

using standin::Array;

class AnnotationsTest : public GatewayTest {};

Array messagePayload(const std::string& text) { return payloadOf({{"message", standin::makeChar(text)}}); }

TEST_F(AnnotationsTest, MessageIsCheckedBeforeTheDevice) {
    Array empty = messagePayload("");
    EXPECT_FAILS_WITH(command("annotate", empty.get()), "vexora:mex:invalidArgument",
                      "\"message\" must be a non-empty string.");
    EXPECT_FAILS_WITH(command("annotate"), "vexora:mex:invalidArgument", "\"message\" must be a non-empty string.");
    Array good = messagePayload("blink");
    EXPECT_FAILS_WITH(command("annotate", good.get()), kNotConnected, kNoManager);
    installManager(false);
    EXPECT_FAILS_WITH(command("annotate", good.get()), kNotConnected, kNoDevice);
}

TEST_F(AnnotationsTest, EveryAnnotationCommandNeedsAConnectedDevice) {
    for (const char* name : {"get_annotations", "clear_annotations"}) {
        SCOPED_TRACE(name);
        EXPECT_FAILS_WITH(command(name), kNotConnected, kNoManager);
    }
}

TEST_F(AnnotationsTest, AnnotationsAreListedInTheSdksOrderWithTheirStamps) {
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
        EXPECT_TRUE(flag(placed, "annotated"));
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

    EXPECT_TRUE(flag(run("clear_annotations"), "cleared"));
    EXPECT_EQ(standin::cols(standin::field(run("get_annotations").get(), "annotations")), 0u);
    EXPECT_TRUE(flag(run("clear_annotations"), "cleared"));
}

TEST_F(AnnotationsTest, RefusedAnnotationReportsTheSdkStatus) {
    connectFirstDevice();
    vxsim::setFault("vx_eeg_manager_annotate", {vxsim::FaultKind::Status, 10, ""});
    Array payload = messagePayload("stimulus 1");
    EXPECT_FAILS_WITH(command("annotate", payload.get()), "vexora:sdk:annotationUnavailableCalibrating",
                      "vx_eeg_manager_annotate failed with status VX_ERROR_ANNOTATION_UNAVAILABLE_CALIBRATING.");
}

// A listing or a clear the SDK refused must not read as an empty list or as
// cleared: the annotations are still there.
TEST_F(AnnotationsTest, FailedListAndClearReportTheSdkStatus) {
    connectFirstDevice();
    Array payload = messagePayload("eyes closed");
    run("annotate", payload.get());
    vxsim::setFault("vx_eeg_manager_get_annotations", {vxsim::FaultKind::Status, 1, ""});
    vxsim::setFault("vx_eeg_manager_clear_annotations", {vxsim::FaultKind::Status, 200, ""});
    EXPECT_FAILS_WITH(command("get_annotations"), "vexora:sdk:connection",
                      "vx_eeg_manager_get_annotations failed with status VX_ERROR_CONNECTION.");
    EXPECT_FAILS_WITH(command("clear_annotations"), "vexora:sdk:error",
                      "vx_eeg_manager_clear_annotations failed with status VX_ERROR_UNKNOWN.");
    vxsim::clearFaults();
    Array listed = run("get_annotations");
    const mxArray* texts = standin::field(listed.get(), "annotations");
    ASSERT_EQ(standin::cols(texts), 1u);
    EXPECT_EQ(standin::text(standin::cell(texts, 0)), "eyes closed");
}

TEST_F(AnnotationsTest, TextWithAZeroCharacterIsRefusedNotCut) {
    connectFirstDevice();
    Array payload = messagePayload(std::string("eyes\0closed", 11));
    EXPECT_FAILS_WITH(command("annotate", payload.get()), "vexora:mex:invalidArgument",
                      "Could not decode field \"message\".");
    EXPECT_EQ(standin::cols(standin::field(run("get_annotations").get(), "annotations")), 0u);
}

struct ExceptionCase {
    const char* what;  // the command
    const char* function;
    bool withMessage;
};

void PrintTo(const ExceptionCase& c, std::ostream* out) { *out << c.what; }

class AnnotationExceptionTest : public AnnotationsTest, public ::testing::WithParamInterface<ExceptionCase> {};

TEST_P(AnnotationExceptionTest, IsNamedAfterTheSdkFunction) {
    const ExceptionCase& c = GetParam();
    connectFirstDevice();
    Array payload = c.withMessage ? messagePayload("x") : Array();
    ASSERT_TRUE(vxsim::setFault(c.function, {vxsim::FaultKind::ThrowOther, 0, ""}));
    EXPECT_FAILS_WITH(command(c.what, payload.get()), "vexora:sdk:nativeException",
                      std::string(c.function) + " threw an unknown native exception.");
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, AnnotationExceptionTest,
                         ::testing::Values(ExceptionCase{"annotate", "vx_eeg_manager_annotate", true},
                                           ExceptionCase{"get_annotations", "vx_eeg_manager_get_annotations", false},
                                           ExceptionCase{"clear_annotations", "vx_eeg_manager_clear_annotations",
                                                         false}),
                         NameFromWhat());

}  // namespace
