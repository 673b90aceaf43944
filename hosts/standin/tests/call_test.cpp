// One MEX call as MATLAB makes it: what the call hands back, what it leaves
// behind, and how it ends.
#include <gtest/gtest.h>

#include <stdexcept>

#include "standin/host.h"

namespace {

using standin::Array;
using standin::EntryPoint;

const char* resultFields[] = {"items", "note"};

// Hands back a struct owning a cell owning a string; leaves two temporaries
// behind, destroys a third itself, and replaces one field value (MATLAB
// does not free the replaced value; the end of the call does).
void buildResult(int, mxArray* plhs[], int, const mxArray* prhs[]) {
    mxArray* result = mxCreateStructMatrix(1, 1, 2, resultFields);
    mxArray* items = mxCreateCellMatrix(1, 1);
    mxSetCell(items, 0, mxCreateString("first"));
    // The cell goes in already filled; from here on, result is the one root that reaches the cell
    // and its string.
    mxSetField(result, 0, "items", items);
    mxSetField(result, 0, "note", mxCreateDoubleScalar(1));
    mxSetField(result, 0, "note", mxCreateDoubleScalar(mxGetScalar(prhs[0])));
    // The results of this line and the next are dropped: these are the two strays endCall has to
    // free.
    mxCreateDoubleMatrix(2, 2, mxREAL);
    mxCreateStructMatrix(1, 1, 2, resultFields);
    // Freed within the call, so it must not show up in arraysFreedAtEnd.
    mxDestroyArray(mxCreateString("gone"));
    plhs[0] = result;
}

// Leaves the same kind of temporaries behind, then fails.
void buildThenFail(int, mxArray*[], int, const mxArray*[]) {
    mxArray* partial = mxCreateStructMatrix(1, 1, 2, resultFields);
    mxSetField(partial, 0, "note", mxCreateString("half done"));
    mxCreateDoubleMatrix(2, 2, mxREAL);
    // Leaves by an exception, so nothing after it would run and plhs stays unset.
    mexErrMsgIdAndTxt("test:failed", "%s", "stopped");
}

TEST(Call, FreesTemporariesAtTheEndAndHandsBackOutputsWithWhatTheyOwn) {
    Array input = standin::makeDouble(42);
    // Taken with input already alive, so the counts below measure what the call adds.
    const std::size_t baseline = standin::liveArrayCount();

    standin::CallResult r = standin::call(buildResult, 1, {input.get()});
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(r.arraysFreedAtEnd, 3u);  // the replaced note and two strays
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(standin::describe(r.outputs[0].get()), "struct(items: {'first'}, note: 42)");
    // The four are the struct, its cell, the string in the cell and the note; together they form
    // one output.
    EXPECT_EQ(standin::liveArrayCount(), baseline + 4);
    EXPECT_EQ(standin::scalar(input.get()), 42) << "inputs stay the caller's";
    r.outputs.clear();
    EXPECT_EQ(standin::liveArrayCount(), baseline);

    r = standin::call(buildThenFail, 1, {});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.identifier, "test:failed");
    // The unfinished struct and the matrix. The string inside the struct goes with it and is not
    // counted, since endCall counts trees.
    EXPECT_EQ(r.arraysFreedAtEnd, 2u);
    // One output was asked for, so the list has an entry even after a failure, but it is null.
    EXPECT_EQ(r.outputs[0], nullptr);
    EXPECT_EQ(standin::liveArrayCount(), baseline);
}

TEST(Call, MessageIsFormattedAsPrintfDoes) {
    const struct {
        EntryPoint entry;
        const char* expected;
    } cases[] = {
        // The message as the argument of "%s" arrives literally...
        {[](int, mxArray*[], int, const mxArray*[]) { mexErrMsgIdAndTxt("t:m", "%s", "100%% of %s %d"); },
         "100%% of %s %d"},
        // ...while as the format it is expanded, which tests of the gateway catch.
        {[](int, mxArray*[], int, const mxArray*[]) { mexErrMsgIdAndTxt("t:m", "100%% of it"); }, "100% of it"},
        {[](int, mxArray*[], int, const mxArray*[]) { mexErrMsgIdAndTxt("t:m", "%s=%d", "n", 5); }, "n=5"},
    };
    for (const auto& c : cases) {
        const standin::CallResult r = standin::call(c.entry, 0, {});
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.identifier, "t:m");
        EXPECT_EQ(r.message, c.expected);
    }
}

TEST(Call, ExceptionsEscapingTheEntryPointFailTheCall) {
    const struct {
        EntryPoint entry;
        const char* identifier;
        const char* messagePart;
    } cases[] = {
        {[](int, mxArray*[], int, const mxArray*[]) { throw std::runtime_error("boom"); }, "standin:uncaughtException",
         "boom"},
        {[](int, mxArray*[], int, const mxArray*[]) { throw 42; }, "standin:uncaughtException", "non-standard"},
        {[](int, mxArray*[], int, const mxArray*[]) {
             // Swallowing the error does not rescue the call: the entry point returns normally,
             // yet the host must still report a failure that names the lost error.
             try {
                 mexErrMsgIdAndTxt("t:inner", "%s", "lost");
             } catch (...) {
             }
         },
         "standin:errorSwallowed", "t:inner: lost"},
    };
    for (const auto& c : cases) {
        const standin::CallResult r = standin::call(c.entry, 1, {});
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.identifier, c.identifier);
        EXPECT_NE(r.message.find(c.messagePart), std::string::npos) << r.message;
    }
}

TEST(Call, WithoutOutputsAValueLeftInPlhsBecomesAns) {
    standin::CallResult r =
        standin::call([](int, mxArray* plhs[], int, const mxArray*[]) { plhs[0] = mxCreateDoubleScalar(1); }, 0, {});
    // Slot plhs[0] can be written even with zero outputs requested, and a value there is handed
    // back, not freed as a temporary.
    EXPECT_TRUE(r.ansSet);
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_NE(r.outputs[0], nullptr);
    EXPECT_EQ(r.arraysFreedAtEnd, 0u);

    // The counter-case: plhs stays empty, and the array destroyed within the call leaves nothing
    // to free.
    r = standin::call([](int, mxArray*[], int, const mxArray*[]) { mxDestroyArray(mxCreateDoubleScalar(1)); }, 0, {});
    EXPECT_FALSE(r.ansSet);
    EXPECT_EQ(r.arraysFreedAtEnd, 0u);
}

TEST(Call, FreesConvertedTextsTheCallDidNotFree) {
    Array command = standin::makeChar("ping");
    const standin::CallResult r = standin::call(
        [](int, mxArray*[], int, const mxArray* prhs[]) {
            mxFree(mxArrayToString(prhs[0]));
            // This result is dropped, so it is the one text the end of the call has to free.
            mxArrayToString(prhs[0]);
        },
        0, {command.get()});
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.textsFreedAtEnd, 1u);
}

// What MATLAB would crash on aborts with a message, never passes silently.
TEST(CallDeathTest, MisuseOfTheApiAborts) {
    // In this style GoogleTest runs the test binary anew for each death check instead of
    // continuing in a forked copy, which matters when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Array input = standin::makeDouble(1);
    const std::vector<const mxArray*> inputs{input.get()};
    const struct {
        EntryPoint entry;
        const char* message;
    } cases[] = {
        {[](int, mxArray*[], int, const mxArray*[]) {
             mxSetField(mxCreateStructMatrix(1, 1, 2, resultFields), 0, "missing", nullptr);
         },
         "no field \"missing\""},
        {[](int, mxArray*[], int, const mxArray* prhs[]) {
             // The cast strips const to reach the check at run time; the input is permanent, so
             // its null frame differs from the running call's.
             mxSetField(mxCreateStructMatrix(1, 1, 2, resultFields), 0, "note", const_cast<mxArray*>(prhs[0]));
         },
         "not made by this call"},
        {[](int, mxArray*[], int, const mxArray* prhs[]) { mxDestroyArray(const_cast<mxArray*>(prhs[0])); },
         "not made by this call"},
        {[](int, mxArray* plhs[], int, const mxArray* prhs[]) { plhs[0] = const_cast<mxArray*>(prhs[0]); },
         "not made by this call"},
        {[](int, mxArray*[], int, const mxArray*[]) {
             mxArray* value = mxCreateDoubleScalar(1);
             mxSetField(mxCreateStructMatrix(1, 1, 2, resultFields), 0, "note", value);
             // The first mxSetField took the value and cleared its frame; storeElement tests the
             // owner before the frame, so this is the message seen.
             mxSetField(mxCreateStructMatrix(1, 1, 2, resultFields), 0, "note", value);
         },
         "already belongs"},
        {[](int, mxArray*[], int, const mxArray*[]) {
             char* text = mxArrayToString(mxCreateString("x"));
             mxFree(text);
             // The first mxFree removed the entry, so this lookup finds nothing.
             mxFree(text);
         },
         "not handed out"},
        {[](int, mxArray*[], int, const mxArray*[]) { mxIsEmpty(nullptr); }, "null array"},
    };
    for (const auto& c : cases) {
        // The pattern is matched against the error output of a child process, which alone dies;
        // the test goes on with inputs intact.
        EXPECT_DEATH(standin::call(c.entry, 1, inputs), c.message);
    }
    EXPECT_DEATH(mexErrMsgIdAndTxt("t:outside", "%s", "no call"), "outside a MEX call");
}

}  // namespace
