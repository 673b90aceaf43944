// Arrays as the gateway meets them: class and emptiness tests, struct and
// cell contents, text conversion, and the MATLAB cast of the builders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "standin/host.h"

namespace {

using standin::Array;
using standin::ClassId;

// One row of the table: how to build an array and what each query must answer for it. make is a
// plain function pointer, so the lambdas in the table cannot capture, and each test builds its own
// array.
struct PredicateCase {
    const char* name;
    Array (*make)();
    bool isChar, isStruct, isEmpty, isLogical, isNumeric, isLogicalScalarTrue;
    std::size_t rows, cols;
    double scalar;  // mxGetScalar
};

// clang-format off
const PredicateCase predicateCases[] = {
    // name             make                                                                        chr    str    empty  logic  num    LST    r  c  scalar
    {"double", [] { return standin::makeDouble(2.5); },                                              false, false, false, false, true,  false, 1, 1, 2.5},
    {"double0x3", [] { return standin::makeDoubleMatrix(0, 3); },                                    false, false, true,  false, true,  false, 0, 3, 0.0},
    {"int8", [] { return standin::makeNumeric(ClassId::Int8, 1, 1, {-7}); },                         false, false, false, false, true,  false, 1, 1, -7.0},
    {"uint64", [] { return standin::makeUInt64(std::uint64_t{1} << 60); },                           false, false, false, false, true,  false, 1, 1, 1152921504606846976.0},
    {"single1x2", [] { return standin::makeNumeric(ClassId::Single, 1, 2, {1.5, 2}); },              false, false, false, false, true,  false, 1, 2, 1.5},
    {"logicalTrue", [] { return standin::makeLogical(true); },                                       false, false, false, true,  false, true,  1, 1, 1.0},
    {"logicalFalse", [] { return standin::makeLogical(false); },                                     false, false, false, true,  false, false, 1, 1, 0.0},
    {"logicalTrue1x2", [] { return standin::makeLogicalMatrix(1, 2, {true, true}); },                false, false, false, true,  false, false, 1, 2, 1.0},
    {"logical0x0", [] { return standin::makeLogicalMatrix(0, 0); },                                  false, false, true,  true,  false, false, 0, 0, 0.0},
    {"charA", [] { return standin::makeChar("A"); },                                                 true,  false, false, false, false, false, 1, 1, 65.0},
    {"charEmpty", [] { return standin::makeChar(""); },                                              true,  false, true,  false, false, false, 0, 0, 0.0},
    {"char3x0", [] { return standin::makeCharMatrix(3, 0); },                                        true,  false, true,  false, false, false, 3, 0, 0.0},
    {"struct1x1", [] { return standin::makeStruct(1, 1, {"a"}); },                                   false, true,  false, false, false, false, 1, 1, 0.0},
    {"struct0x0", [] { return standin::makeStruct(0, 0, {"a"}); },                                   false, true,  true,  false, false, false, 0, 0, 0.0},
    {"cell1x0", [] { return standin::makeCell(1, 0); },                                              false, false, true,  false, false, false, 1, 0, 0.0},
    {"cell2x2", [] { return standin::makeCell(2, 2); },                                              false, false, false, false, false, false, 2, 2, 0.0},
};
// clang-format on

void PrintTo(const PredicateCase& c, std::ostream* out) { *out << c.name; }

class Predicates : public testing::TestWithParam<PredicateCase> {};

TEST_P(Predicates, AnswerAsMatlabDoes) {
    const PredicateCase& c = GetParam();
    Array array = c.make();
    const mxArray* a = array.get();
    EXPECT_EQ(mxIsChar(a), c.isChar);
    EXPECT_EQ(mxIsStruct(a), c.isStruct);
    EXPECT_EQ(mxIsEmpty(a), c.isEmpty);
    EXPECT_EQ(mxIsLogical(a), c.isLogical);
    EXPECT_EQ(mxIsNumeric(a), c.isNumeric);
    EXPECT_EQ(mxIsLogicalScalarTrue(a), c.isLogicalScalarTrue);
    EXPECT_EQ(standin::rows(a), c.rows);
    EXPECT_EQ(standin::cols(a), c.cols);
    EXPECT_EQ(mxGetNumberOfElements(a), c.rows * c.cols);
    // Exact comparison works here because the expected values are representable as doubles, among
    // them 2^60 for uint64; arrays without elements read as 0.
    EXPECT_EQ(mxGetScalar(a), c.scalar);
}

INSTANTIATE_TEST_SUITE_P(Classes, Predicates, testing::ValuesIn(predicateCases),
                         [](const testing::TestParamInfo<PredicateCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique, so a new row must follow suit.
                             return std::string(param.param.name);
                         });

TEST(StructArrays, KeepFieldOrderAndElementWiseValues) {
    // Not in alphabetical order, so an implementation that sorted the fields would fail the next
    // check.
    const char* names[] = {"zeta", "alpha"};
    Array s(mxCreateStructMatrix(1, 2, 2, names));
    EXPECT_EQ(standin::fieldNames(s.get()), (std::vector<std::string>{"zeta", "alpha"}));
    EXPECT_EQ(mxGetField(s.get(), 0, "alpha"), nullptr) << "unset values read as null";

    mxArray* value = mxCreateDoubleScalar(4);
    // From here the struct owns the value, which is why the raw pointer is not wrapped in an
    // Array: a handle would try to free an array that has an owner.
    mxSetField(s.get(), 1, "alpha", value);
    EXPECT_EQ(mxGetField(s.get(), 1, "alpha"), value);
    EXPECT_EQ(mxGetField(s.get(), 0, "alpha"), nullptr);
    EXPECT_EQ(mxGetField(s.get(), 2, "alpha"), nullptr) << "index out of range";
    EXPECT_EQ(mxGetField(s.get(), 1, "Alpha"), nullptr) << "names are case-sensitive";
    Array number = standin::makeDouble(1);
    EXPECT_EQ(mxGetField(number.get(), 0, "alpha"), nullptr) << "not a struct";

    // Replacing a value outside a call frees the old one; destroying frees all.
    const std::size_t before = standin::liveArrayCount();
    // The new string adds one live array and the replaced double removes one.
    mxSetField(s.get(), 1, "alpha", mxCreateString("x"));
    EXPECT_EQ(standin::liveArrayCount(), before);
    Array copy = standin::duplicate(s.get());
    EXPECT_EQ(standin::describe(copy.get()), standin::describe(s.get()));
    EXPECT_EQ(standin::text(standin::field(copy.get(), "alpha", 1)), "x");
    // The copy is deep: one more struct and one more string.
    EXPECT_EQ(standin::liveArrayCount(), before + 2);
    s.reset();
    copy.reset();
    // The earlier count included the struct and its one value, now both gone; number is still
    // alive.
    EXPECT_EQ(standin::liveArrayCount(), before - 2);
}

TEST(CellAndDoubleArrays, OwnTheirElementsAndStartZeroed) {
    Array cells(mxCreateCellMatrix(1, 3));
    EXPECT_EQ(standin::cell(cells.get(), 2), nullptr);
    mxArray* element = mxCreateString("b");
    mxSetCell(cells.get(), 2, element);
    // Pointer equality shows that the cell takes the array itself instead of a copy.
    EXPECT_EQ(standin::cell(cells.get(), 2), element);

    Array matrix(mxCreateDoubleMatrix(2, 3, mxREAL));
    EXPECT_EQ(standin::doubles(matrix.get()), std::vector<double>(6, 0.0));
    mxGetDoubles(matrix.get())[1] = 7;  // column-major: row 2, column 1
    EXPECT_EQ(standin::describe(matrix.get()), "[0 0 0; 7 0 0]");
    Array integer = standin::makeInt32(3);
    EXPECT_EQ(mxGetDoubles(integer.get()), nullptr);
}

// An uninitialised matrix comes poisoned, so a MEX file's result shows any
// element it forgot to write; the poison is not a value a sample can take.
class UninitialisedMatrices : public testing::TestWithParam<std::pair<std::size_t, std::size_t>> {
protected:
    // Restores the host after each test, even one stopped by a failed ASSERT, so that a
    // switched-off poison setting does not reach later tests.
    void TearDown() override { standin::resetHost(); }
};

// Counts elements that still hold the poison pattern. The poison is a NaN, which compares unequal
// even to itself, so the bits are copied out and compared as integers. An empty matrix gives 0
// without its data pointer being read.
std::size_t poisonedElements(const mxArray* matrix) {
    std::size_t poisoned = 0;
    const double* values = mxGetDoubles(matrix);
    for (std::size_t i = 0; i < mxGetNumberOfElements(matrix); ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        poisoned += bits == standin::uninitialisedPoisonBits() ? 1 : 0;
    }
    return poisoned;
}

TEST_P(UninitialisedMatrices, ComePoisonedUntilWritten) {
    const auto [rows, cols] = GetParam();
    Array matrix(mxCreateUninitNumericMatrix(rows, cols, mxDOUBLE_CLASS, mxREAL));
    // Class and shape are asserted, not just expected, because the element accesses below could
    // run out of bounds on a wrong shape.
    ASSERT_EQ(standin::classOf(matrix.get()), ClassId::Double);
    ASSERT_EQ(standin::rows(matrix.get()), rows);
    ASSERT_EQ(standin::cols(matrix.get()), cols);
    EXPECT_EQ(poisonedElements(matrix.get()), rows * cols);
    if (rows * cols > 0) {
        EXPECT_TRUE(std::isnan(mxGetDoubles(matrix.get())[0]));
        // Writing the last element must lower the count by exactly one: for 39x150, from 5850 to
        // 5849. That also shows the poison reaches the end of the data.
        mxGetDoubles(matrix.get())[rows * cols - 1] = 1.5;
        EXPECT_EQ(poisonedElements(matrix.get()), rows * cols - 1);
    }
}

TEST_P(UninitialisedMatrices, TurnedOffAreLeftAsAllocatedUntilTheHostIsReset) {
    const auto [rows, cols] = GetParam();
    standin::setPoisonUninitialised(false);
    Array unpoisoned(mxCreateUninitNumericMatrix(rows, cols, mxDOUBLE_CLASS, mxREAL));
    // Class and shape are all that is checked here, since the contents of memory left as allocated
    // are indeterminate.
    EXPECT_EQ(standin::classOf(unpoisoned.get()), ClassId::Double);
    EXPECT_EQ(standin::rows(unpoisoned.get()), rows);
    EXPECT_EQ(standin::cols(unpoisoned.get()), cols);
    standin::resetHost();
    // The reset alone must bring poisoning back; nothing in the test switches it on again.
    Array poisoned(mxCreateUninitNumericMatrix(rows, cols, mxDOUBLE_CLASS, mxREAL));
    EXPECT_EQ(poisonedElements(poisoned.get()), rows * cols);
}

INSTANTIATE_TEST_SUITE_P(Shapes, UninitialisedMatrices,
                         testing::Values(std::make_pair(std::size_t{0}, std::size_t{0}),
                                         std::make_pair(std::size_t{0}, std::size_t{5}),
                                         std::make_pair(std::size_t{1}, std::size_t{1}),
                                         std::make_pair(std::size_t{39}, std::size_t{150})));

TEST(CellAndDoubleArrays, ZeroFilledAlsoAfterUninitialisedOnes) {
    // The double matrices share their storage type with the uninitialised
    // ones; mxCreateDoubleMatrix must still zero every element.
    { Array poisoned(mxCreateUninitNumericMatrix(64, 64, mxDOUBLE_CLASS, mxREAL)); }
    // The poisoned matrix is already freed and had the same size, so the allocator may well hand
    // its memory out again; stale poison would then show up among the 4096 elements.
    Array zeroed(mxCreateDoubleMatrix(64, 64, mxREAL));
    EXPECT_EQ(standin::doubles(zeroed.get()), std::vector<double>(64 * 64, 0.0));
}

TEST(Text, ConvertsBetweenUtf8AndUtf16UpToTheFirstNul) {
    // An empty text gives a 0x0 array, not 1x0.
    Array empty(mxCreateString(""));
    EXPECT_EQ(standin::rows(empty.get()), 0u);
    EXPECT_EQ(standin::cols(empty.get()), 0u);

    const std::string wide = "h\xC3\xA9llo \xF0\x9F\x98\x80";  // é is one code unit, U+1F600 two
    Array row(mxCreateString(wide.c_str()));
    // Eleven bytes become eight units: h, é, l, l, o and the space take one each, the emoji two.
    EXPECT_EQ(standin::cols(row.get()), 8u);
    char* converted = mxArrayToString(row.get());
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(std::string(converted), wide);
    mxFree(converted);

    // The length is passed explicitly because a string built from the bare literal would end at
    // the NUL.
    Array withNul = standin::makeChar(std::string("ab\0cd", 5));
    converted = mxArrayToString(withNul.get());
    EXPECT_EQ(std::string(converted), "ab");
    mxFree(converted);

    // 0xFF cannot start a UTF-8 sequence, so that one byte is replaced while the a before it
    // survives.
    Array malformed(mxCreateString("a\xFF"));
    EXPECT_EQ(standin::text(malformed.get()), "a\xEF\xBF\xBD");  // U+FFFD

    Array number = standin::makeDouble(1);
    EXPECT_EQ(mxArrayToString(number.get()), nullptr);
}

TEST(Text, ScheduledConversionFailures) {
    standin::resetHost();
    Array text = standin::makeChar("cmd");
    // Frees the result in either case, as mxFree ignores null, and reports whether there was one.
    const auto converts = [&] {
        char* converted = mxArrayToString(text.get());
        mxFree(converted);
        return converted != nullptr;
    };
    standin::failNextStringConversions(2);
    EXPECT_FALSE(converts());
    EXPECT_FALSE(converts());
    EXPECT_TRUE(converts());

    // Lets one conversion pass and fails the one after it; the numeric array in between must not
    // count as the one that passes.
    standin::failStringConversionsAfter(1, 1);
    Array number = standin::makeDouble(1);
    EXPECT_EQ(mxArrayToString(number.get()), nullptr);  // not a char array: does not use up the schedule
    EXPECT_TRUE(converts());
    EXPECT_FALSE(converts());
    EXPECT_TRUE(converts());
}

// Integer classes round halves away from zero (2.5 to 3, -2.5 to -3), clamp to their range (300 to
// 127 for int8) and turn NaN into 0; single overflows to infinity.
TEST(Builders, CastAsMatlabDoes) {
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    const struct {
        ClassId cls;
        // The 64-bit limits are compared after rounding to double: 18446744073709551615.0 is
        // stored as 2^64, which is also what the largest uint64 converts to.
        double given, expected;
    } cases[] = {
        {ClassId::Int8, 2.5, 3},          {ClassId::Int8, -2.5, -3},   {ClassId::Int8, 300, 127},
        {ClassId::Int8, -300, -128},      {ClassId::UInt8, -1, 0},     {ClassId::UInt8, std::nan(""), 0},
        {ClassId::Int32, 1e12, 2147483647}, {ClassId::Int64, -1e30, -9223372036854775808.0},
        {ClassId::UInt64, 1e30, 18446744073709551615.0}, {ClassId::Single, 1e300, inf},
    };
    // clang-format on
    for (const auto& c : cases) {
        Array array = standin::makeNumeric(c.cls, 1, 1, {c.given});
        EXPECT_EQ(standin::scalar(array.get()), c.expected) << standin::describe(array.get()) << " from " << c.given;
    }
    // Unlike misuse of the mx API, wrong builder arguments throw: a class it cannot make, or three
    // values for four elements.
    EXPECT_THROW(standin::makeNumeric(ClassId::Char, 1, 1), std::invalid_argument);
    EXPECT_THROW(standin::makeDoubleMatrix(2, 2, {1, 2, 3}), std::invalid_argument);
}

}  // namespace
