// A MEX file loaded, called and cleared as MATLAB does, with the fixture
// module standing in for the gateway.
#include <gtest/gtest.h>

#include "fixture_witness.h"
#include "standin/host.h"

extern "C" {
// The module refers to this counter by its unmangled name and must find it in the executable that
// loads it.
int standin_fixture_exit_runs = 0;
}

namespace {

using standin::Array;

class ModuleLifecycle : public testing::Test {
protected:
    void SetUp() override {
        standin::resetHost();
        standin_fixture_exit_runs = 0;
    }
    void TearDown() override { standin::resetHost(); }

    // Runs a command that is expected to succeed. "lock" and "unlock" set no output, so for them
    // the result is -1.
    double command(standin::Module& module, const char* name) {
        Array text = standin::makeChar(name);
        standin::CallResult r = module.call(1, {text.get()});
        EXPECT_FALSE(r.failed) << r.identifier << ": " << r.message;
        return r.outputs[0] != nullptr ? standin::scalar(r.outputs[0].get()) : -1;
    }
};

TEST_F(ModuleLifecycle, ReloadAfterClearResetsTheModulesStatics) {
    standin::Module module(STANDIN_FIXTURE_MEX);
    command(module, "count");
    // mexFunction counts a call before it dispatches it, so the second "count" already includes
    // itself.
    EXPECT_EQ(command(module, "count"), 2);
    EXPECT_EQ(standin::exitHookRegistrations(), 1) << "registered on the first call only";

    EXPECT_TRUE(module.clear());
    EXPECT_FALSE(module.loaded());
    EXPECT_EQ(standin_fixture_exit_runs, 1);
    module.reload();
    EXPECT_EQ(command(module, "count"), 1);
    // The host's tally spans both loads, one registration for each, because only SetUp and
    // TearDown reset it.
    EXPECT_EQ(standin::exitHookRegistrations(), 2) << "the hook flag started over too";
}

TEST_F(ModuleLifecycle, LockedModuleSurvivesClear) {
    standin::Module module(STANDIN_FIXTURE_MEX);
    command(module, "lock");
    EXPECT_FALSE(module.clear());
    EXPECT_TRUE(module.loaded());
    EXPECT_EQ(standin_fixture_exit_runs, 0);
    // "lock" was call 1 and this is call 2; a reload in between would have given 1.
    EXPECT_EQ(command(module, "count"), 2) << "statics kept";

    command(module, "unlock");
    EXPECT_TRUE(module.clear());
    EXPECT_EQ(standin_fixture_exit_runs, 1);
}

TEST_F(ModuleLifecycle, ExitHostRunsTheHookEvenWhenLocked) {
    standin::Module module(STANDIN_FIXTURE_MEX);
    command(module, "lock");
    module.exitHost();
    EXPECT_EQ(standin_fixture_exit_runs, 1);
    EXPECT_FALSE(module.loaded());
    EXPECT_EQ(standin::lockCount(), 0);
    EXPECT_EQ(command(module, "count"), 1) << "the next call loads it afresh";
}

TEST_F(ModuleLifecycle, FailedCallFreesItsTemporariesAndKeepsPercentSigns) {
    standin::Module module(STANDIN_FIXTURE_MEX);
    Array name = standin::makeChar("fail");
    Array message = standin::makeChar("50% of %s at %d");
    // Taken after both inputs exist, so the comparison at the end shows only what the call itself
    // left behind.
    const std::size_t baseline = standin::liveArrayCount();
    const standin::CallResult r = module.call(0, {name.get(), message.get()});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.identifier, "fixture:failed");
    EXPECT_EQ(r.message, "50% of %s at %d");
    // Four arrays are created, but the scalar belongs to the struct that holds it: the struct, the
    // cell and the string make 3.
    EXPECT_EQ(r.arraysFreedAtEnd, 3u);
    // textOf frees its converted text before the error is raised, so none is left for the host.
    EXPECT_EQ(r.textsFreedAtEnd, 0u);
    EXPECT_EQ(standin::liveArrayCount(), baseline);
}

}  // namespace
