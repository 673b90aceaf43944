// init: initialising the core once, locking the file once, and what the
// configuration and version records read as.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/gateway_state.h"
#include "gateway/core_commands.h"
#include "support/gateway_fixture.h"

namespace {

class CoreInitTest : public GatewayTest {};

// A failed ASSERT leaves only this helper, not the test that called it; the test goes on but is
// marked as failed. GoogleTest allows ASSERT only in functions returning void, so this one can't
// return a value.
void setStatus(const char* function, unsigned status) {
    ASSERT_TRUE(vxsim::setFault(function, {vxsim::FaultKind::Status, status, ""})) << function;
}

// Runs init twice and compares the exact SDK calls of each run. The first initialises the core and
// then reads version and configuration, in that order; the second may only read.
TEST_F(CoreInitTest, InitInitialisesAndLocksOnceAndReportsTheCore) {
    standin::Array result = run("init");
    ASSERT_TRUE(result);
    EXPECT_EQ(standin::fieldNames(result.get()),
              (std::vector<std::string>{"backend", "backend_variant", "config", "core_version", "mode"}));
    EXPECT_EQ(standin::text(standin::field(result.get(), "backend")), "vexora-matlab-api");
    EXPECT_EQ(standin::text(standin::field(result.get(), "mode")), "persistent");
    EXPECT_EQ(standin::fieldNames(standin::field(result.get(), "core_version")),
              (std::vector<std::string>{"major", "minor", "patch", "text"}));
    EXPECT_EQ(sdkCalls(), (std::vector<std::string>{"vx_core_init", "vx_core_get_version", "vx_core_get_config"}));
    EXPECT_EQ(standin::lockCount(), 1);

    // The first check already emptied the call log, so the next one sees this run alone.
    run("init");
    EXPECT_EQ(sdkCalls(), (std::vector<std::string>{"vx_core_get_version", "vx_core_get_config"}))
        << "a second init re-reads the records only";
    // Still 1: a second lock would need a second unlock before the file could be cleared.
    EXPECT_EQ(standin::lockCount(), 1);
    EXPECT_TRUE(flag(run("status"), "core_initialized"));
}

// Status 7 from vx_core_init is taken as success, so both flags must be set and the lock taken
// just as after a first initialisation.
TEST_F(CoreInitTest, InitAnsweringAlreadyInitialisedIsSuccess) {
    setStatus("vx_core_init", 7);
    run("init");
    EXPECT_TRUE(gatewayState().coreInitialized);
    EXPECT_TRUE(gatewayState().mexLocked);
    EXPECT_EQ(standin::lockCount(), 1);
}

// A payload has no effect on init. The first run initialises the core and the second finds it
// ready, so equal descriptions also show that the answer doesn't depend on which of the two
// happened.
TEST_F(CoreInitTest, InitWithAPayloadAnswersAsWithout) {
    standin::Array payload = payloadOf({{"x", standin::makeDouble(1)}});
    const std::string plain = standin::describe(run("init").get());
    EXPECT_EQ(standin::describe(run("init", payload.get()).get()), plain);
}

// One failing step of init. The fault picks the step, and the last field says whether the core had
// already been initialised by then.
struct InitFailure {
    const char* what;
    const char* function;
    vxsim::Fault fault;
    const char* identifier;
    const char* message;
    // False when vx_core_init itself fails, true when a later read of the version or configuration
    // does. A failed read doesn't undo the initialisation, and the lock follows the same rule.
    bool coreInitializedAfter;
};

void PrintTo(const InitFailure& c, std::ostream* out) { *out << c.what; }

class CoreInitFailureTest : public CoreInitTest, public ::testing::WithParamInterface<InitFailure> {};

// Checks the error first and then the state, where the core flag, the lock flag and the lock count
// must agree. A lock without an initialised core, or the reverse, would fail.
TEST_P(CoreInitFailureTest, FailsAndLeavesTheCoreAsItsStepSays) {
    const InitFailure& c = GetParam();
    ASSERT_TRUE(vxsim::setFault(c.function, c.fault));
    EXPECT_FAILS_WITH(command("init"), c.identifier, c.message);
    EXPECT_EQ(gatewayState().coreInitialized, c.coreInitializedAfter);
    EXPECT_EQ(gatewayState().mexLocked, c.coreInitializedAfter);
    EXPECT_EQ(standin::lockCount(), c.coreInitializedAfter ? 1 : 0);
    // The faults are removed first so that the status command answers from the gateway state and
    // can't trip over the fault under test.
    vxsim::clearFaults();
    EXPECT_EQ(flag(run("status"), "core_initialized"), c.coreInitializedAfter);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Steps, CoreInitFailureTest,
    ::testing::Values(
        InitFailure{"incompatible version", "vx_core_init", {vxsim::FaultKind::Status, 3, ""},
                    "vexora:sdk:incompatibleVersion",
                    "vx_core_init failed with status VX_INIT_ERROR_INCOMPATIBLE_VERSION.", false},
        InitFailure{"unknown init status", "vx_core_init", {vxsim::FaultKind::Status, 42, ""}, "vexora:sdk:initFailed",
                    "vx_core_init failed with status VX_INIT_ERROR_UNKNOWN.", false},
        InitFailure{"init throws", "vx_core_init", {vxsim::FaultKind::ThrowStd, 0, "no radio"},
                    "vexora:sdk:nativeException", "vx_core_init threw native exception: no radio", false},
        InitFailure{"init throws foreign", "vx_core_init", {vxsim::FaultKind::ThrowOther, 0, ""},
                    "vexora:sdk:nativeException", "vx_core_init threw an unknown native exception.", false},
        InitFailure{"version null", "vx_core_get_version", {vxsim::FaultKind::Null, 0, ""}, "vexora:mex:runtimeError",
                    "vx_core_get_version returned null.", true},
        InitFailure{"config status", "vx_core_get_config", {vxsim::FaultKind::Status, 14, ""},
                    "vexora:sdk:pathNotFound", "vx_core_get_config failed with status VX_ERROR_PATH_NOT_FOUND.", true},
        InitFailure{"config status unknown", "vx_core_get_config", {vxsim::FaultKind::Status, 99, ""},
                    "vexora:sdk:error", "vx_core_get_config failed with status VX_ERROR_UNKNOWN.", true}),
    NameFromWhat());

// Builds a record of extreme values, starting from all zeros so that no field is left undefined.
// Each value aims at one conversion: large unsigned numbers, bytes used as flags, and a text
// without an end mark.
CoreConfig edgeConfig() {
    CoreConfig config{};
    config.log_buffer_size = 0x8000000000000000ull;  // 2^63: must not turn negative
    std::strcpy(config.log_path, "/var/log/vx");
    // The highest value a byte can hold; read as a signed byte it would come out as -1.
    config.log_level = 255;
    config.append_logs = 2;  // any non-zero byte is true
    config.timestamps_enabled = 0;
    config.autoflush = 1;
    config.thread_ids_enabled = 0;
    config.chunk_size = 0xFFFFFFFFFFFFFFFFull;
    config.enable_logs = 1;
    std::memset(config.update_path, 'u', sizeof config.update_path);  // no NUL inside the field
    config.adapter_index = 3;
    return config;
}
// clang-format on

TEST_F(CoreInitTest, ConfigRecordConvertsFieldByFieldInOrder) {
    standin::Array config(configToStruct(edgeConfig()));
    EXPECT_EQ(standin::fieldNames(config.get()),
              (std::vector<std::string>{"log_buffer_size", "log_path", "log_level", "append_logs", "timestamps_enabled",
                                        "autoflush", "thread_ids_enabled", "chunk_size", "enable_logs", "update_path",
                                        "adapter_index"}));
    // 2^63 is a power of two, so a double holds it exactly. Passing through a signed 64-bit
    // integer would give the same size with a minus sign.
    EXPECT_EQ(standin::scalar(standin::field(config.get(), "log_buffer_size")), 9223372036854775808.0);
    EXPECT_EQ(standin::text(standin::field(config.get(), "log_path")), "/var/log/vx");
    EXPECT_EQ(standin::scalar(standin::field(config.get(), "log_level")), 255.0);
    // The byte is 2, so a comparison with 1 would wrongly read it as false.
    EXPECT_TRUE(standin::logicalValue(standin::field(config.get(), "append_logs")));
    EXPECT_FALSE(standin::logicalValue(standin::field(config.get(), "timestamps_enabled")));
    EXPECT_TRUE(standin::logicalValue(standin::field(config.get(), "autoflush")));
    // 2^64 - 1 needs 64 significant bits and a double has 53, so the nearest double, 2^64, is
    // expected.
    EXPECT_EQ(standin::scalar(standin::field(config.get(), "chunk_size")), 18446744073709551616.0);
    // The field is 200 bytes long and full, so the conversion has to stop at its size. Searching
    // for a NUL would run on into whatever follows.
    EXPECT_EQ(standin::text(standin::field(config.get(), "update_path")), std::string(200, 'u'))
        << "a text filling its field ends at the field's end";
    EXPECT_EQ(standin::scalar(standin::field(config.get(), "adapter_index")), 3.0);
    // The class is checked as well as the value, because a double 1 would also count as true in
    // MATLAB yet isn't a logical.
    EXPECT_EQ(standin::classOf(standin::field(config.get(), "enable_logs")), standin::ClassId::Logical);
}

// The text is the plain decimal numbers joined by dots: 10, 0 and 255 give "10.0.255". A zero part
// is still written, and the byte's top value must not print as a character or a negative number.
TEST_F(CoreInitTest, VersionTextHasNoLeadingZeros) {
    const struct {
        CoreVersion version;
        const char* text;
    } cases[] = {{{3, 6, 1}, "3.6.1"}, {{10, 0, 255}, "10.0.255"}, {{0, 0, 0}, "0.0.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        standin::Array version(versionToStruct(c.version));
        EXPECT_EQ(standin::text(standin::field(version.get(), "text")), c.text);
        EXPECT_EQ(standin::scalar(standin::field(version.get(), "major")), c.version.major);
        EXPECT_EQ(standin::scalar(standin::field(version.get(), "patch")), c.version.patch);
    }
}

}  // namespace
