// The lock count and the exit hook, as MATLAB keeps them for a MEX file.
#include <gtest/gtest.h>

#include "standin/host.h"

namespace {

// The hooks in this file are lambdas without captures, which can be passed as plain function
// pointers, so they have to count in globals.
int firstHookRuns = 0;
int secondHookRuns = 0;

class HostState : public testing::Test {
protected:
    void SetUp() override {
        standin::resetHost();
        firstHookRuns = 0;
        secondHookRuns = 0;
    }
    void TearDown() override { standin::resetHost(); }
};

TEST_F(HostState, LockIsACountThatDoesNotGoBelowZero) {
    // Nothing is locked yet: the count stays at 0 and the surplus call is tallied as an underflow.
    mexUnlock();
    EXPECT_EQ(standin::lockCount(), 0);
    EXPECT_EQ(standin::unlockUnderflows(), 1);
    mexLock();
    mexLock();
    mexUnlock();
    EXPECT_TRUE(mexIsLocked());
    EXPECT_EQ(standin::lockCount(), 1);
    mexUnlock();
    EXPECT_FALSE(mexIsLocked());
    // The later unlocks each had a lock to undo, so the tally from the first one stands.
    EXPECT_EQ(standin::unlockUnderflows(), 1);
}

TEST_F(HostState, ExitHookRunsOnceAndOnlyUnlockedUnlessForced) {
    mexAtExit([] { ++firstHookRuns; });
    mexAtExit([] { ++secondHookRuns; });  // replaces the first
    EXPECT_EQ(standin::exitHookRegistrations(), 2);

    mexLock();
    // A refused run must leave the hook registered, or the forced run below would find nothing to
    // call.
    EXPECT_FALSE(standin::runExitHook());
    EXPECT_TRUE(standin::exitHookRegistered());
    EXPECT_EQ(secondHookRuns, 0);

    EXPECT_TRUE(standin::runExitHook(true));
    EXPECT_EQ(secondHookRuns, 1);
    EXPECT_EQ(firstHookRuns, 0);
    EXPECT_FALSE(standin::exitHookRegistered());
    EXPECT_FALSE(standin::runExitHook(true)) << "the hook is forgotten once it ran";
    EXPECT_EQ(secondHookRuns, 1);
}

}  // namespace
