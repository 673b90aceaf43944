// The built MEX file loaded, called, cleared and unloaded as MATLAB does it:
// the exit hook, the memory lock, and what clearing leaves behind.
#include <string>
#include <vector>

#include "support/gateway_fixture.h"

namespace {

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        vxsim::reset();
        standin::resetHost();
    }
    void TearDown() override {
        module.exitHost();
        vxsim::reset();
        standin::resetHost();
    }

    standin::CallResult callModule(const std::string& command, int nlhs = 1) {
        standin::Array name = standin::makeChar(command);
        return module.call(nlhs, {name.get()});
    }

    standin::Module module{VX_CORE_MEX_MODULE};
};

TEST_F(ModuleTest, FirstCallRegistersTheExitHookEvenWhenItFails) {
    standin::CallResult rejected = module.call(1, {});
    EXPECT_TRUE(rejected.failed);
    EXPECT_TRUE(standin::exitHookRegistered());
    EXPECT_EQ(standin::exitHookRegistrations(), 1);
    callModule("status");
    callModule("nonsense");
    EXPECT_EQ(standin::exitHookRegistrations(), 1) << "later calls must not register it again";
}

TEST_F(ModuleTest, ReloadedLibraryRegistersItsHookAnew) {
    callModule("status");
    ASSERT_TRUE(module.clear());
    EXPECT_FALSE(standin::exitHookRegistered());
    module.reload();
    callModule("status");
    EXPECT_EQ(standin::exitHookRegistrations(), 2);
}

TEST_F(ModuleTest, InitLocksTheFileAgainstClear) {
    ASSERT_FALSE(callModule("init").failed);
    EXPECT_EQ(standin::lockCount(), 1);
    EXPECT_FALSE(module.clear()) << "a locked MEX file stays loaded";
    EXPECT_TRUE(module.loaded());
    ASSERT_FALSE(callModule("close").failed);
    EXPECT_EQ(standin::lockCount(), 0);
    vxsim::takeCalls();
    EXPECT_TRUE(module.clear());
    EXPECT_TRUE(vxsim::takeCalls().empty()) << "after close the exit hook has nothing to release";
}

TEST_F(ModuleTest, LeavingAfterInitClosesTheCoreExactlyOnce) {
    ASSERT_FALSE(callModule("init").failed);
    vxsim::takeCalls();
    module.exitHost();
    EXPECT_EQ(vxsim::takeCalls(), std::vector<std::string>{"vx_core_close"});
    EXPECT_FALSE(module.loaded());
}

TEST_F(ModuleTest, StateDoesNotSurviveAnUnload) {
    ASSERT_FALSE(callModule("init").failed);
    module.exitHost();
    module.reload();
    standin::CallResult status = callModule("status");
    ASSERT_FALSE(status.failed);
    EXPECT_FALSE(standin::logicalValue(standin::field(status.outputs[0].get(), "core_initialized")));
}

}  // namespace
