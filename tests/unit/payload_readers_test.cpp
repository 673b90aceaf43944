// The payload readers through real payloads: what each kind of value reads
// as, and the exact message for each kind of bad value.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "mex_api/mex_failure.h"
#include "mex_api/payload_readers.h"
#include "support/gateway_fixture.h"

using standin::Array;
using standin::ClassId;

namespace {

class PayloadReadersTest : public GatewayTest {};

// The payload under test: a 1-by-1 struct with field "v" set by `value`, or a
// special payload (absent, empty, struct without the field).
struct NumberCase {
    const char* what;
    std::function<Array()> payload;
    bool allowLogical;
    double expected;      // when message is empty
    const char* message;  // expected failure message, or "" for success
};

Array withV(Array value) { return payloadOf({{"v", std::move(value)}}); }

const double kSubnormal = std::numeric_limits<double>::denorm_min();

std::vector<NumberCase> numberCases() {
    // clang-format off
    return {
        {"absent payload", [] { return Array(); }, false, 0, "\"v\" must be a scalar value."},
        {"empty payload", [] { return standin::makeDoubleMatrix(0, 0); }, false, 0, "\"v\" must be a scalar value."},
        {"no such field", [] { return payloadOf({{"w", standin::makeDouble(1)}}); }, false, 0,
         "\"v\" must be a scalar value."},
        {"empty value", [] { return withV(standin::makeDoubleMatrix(0, 0)); }, false, 0,
         "\"v\" must be a scalar value."},
        {"1-by-2 value before its class", [] { return withV(standin::makeChar("ab")); }, false, 0,
         "\"v\" must be a scalar value."},
        {"logical refused", [] { return withV(standin::makeLogical(true)); }, false, 0, "\"v\" must be numeric."},
        {"logical true allowed", [] { return withV(standin::makeLogical(true)); }, true, 1.0, ""},
        {"logical false allowed", [] { return withV(standin::makeLogical(false)); }, true, 0.0, ""},
        {"int32 7", [] { return withV(standin::makeInt32(7)); }, false, 7.0, ""},
        {"uint8 200", [] { return withV(standin::makeNumeric(ClassId::UInt8, 1, 1, {200})); }, false, 200.0, ""},
        {"single 2.5", [] { return withV(standin::makeNumeric(ClassId::Single, 1, 1, {2.5})); }, false, 2.5, ""},
        {"one character", [] { return withV(standin::makeChar("7")); }, false, 0, "\"v\" must be numeric."},
        {"cell", [] { return withV(standin::makeCell(1, 1)); }, true, 0, "\"v\" must be numeric."},
        {"struct", [] { return withV(standin::makeStruct(1, 1, {"x"})); }, true, 0, "\"v\" must be numeric."},
        {"Inf", [] { return withV(standin::makeDouble(HUGE_VAL)); }, false, 0, "\"v\" must be finite."},
        {"NaN", [] { return withV(standin::makeDouble(std::nan(""))); }, false, 0, "\"v\" must be finite."},
        {"-0", [] { return withV(standin::makeDouble(-0.0)); }, false, -0.0, ""},
        {"smallest subnormal", [] { return withV(standin::makeDouble(kSubnormal)); }, false, kSubnormal, ""},
    };
    // clang-format on
}

class NumberReaderTest : public PayloadReadersTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberReaderTest, ReadsOrRejectsWithTheFieldNamed) {
    const NumberCase& c = GetParam();
    Array payload = c.payload();
    if (std::string(c.message).empty()) {
        EXPECT_EQ(readNumberField(payload.get(), "v", c.allowLogical), c.expected);
        return;
    }
    try {
        readNumberField(payload.get(), "v", c.allowLogical);
        ADD_FAILURE() << "accepted";
    } catch (const MexFailure& failure) {
        EXPECT_EQ(failure.identifier, "vexora:mex:invalidArgument");
        EXPECT_STREQ(failure.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NumberReaderTest, ::testing::ValuesIn(numberCases()), NameFromWhat());

struct StringCase {
    const char* what;
    std::function<Array()> payload;
    int failConversions;
    const char* expected;
    const char* message;
};

std::vector<StringCase> stringCases() {
    // clang-format off
    return {
        {"absent payload", [] { return Array(); }, 0, "", "\"device_name\" must be a non-empty string."},
        {"empty payload", [] { return standin::makeCell(0, 0); }, 0, "", "\"device_name\" must be a non-empty string."},
        {"no such field", [] { return payloadOf({{"name", standin::makeChar("x")}}); }, 0, "",
         "\"device_name\" must be a non-empty string."},
        {"number", [] { return payloadOf({{"device_name", standin::makeDouble(3)}}); }, 0, "",
         "\"device_name\" must be a non-empty string."},
        {"empty text is not a decode failure", [] { return payloadOf({{"device_name", standin::makeChar("")}}); }, 0,
         "", "\"device_name\" must be a non-empty string."},
        {"undecodable", [] { return payloadOf({{"device_name", standin::makeChar("VX-01")}}); }, 1, "",
         "Could not decode field \"device_name\"."},
        {"text", [] { return payloadOf({{"device_name", standin::makeChar("VX-01")}}); }, 0, "VX-01", ""},
        {"one row of a char matrix", [] { return payloadOf({{"device_name", standin::makeCharMatrix(1, 3)}}); }, 0,
         "   ", ""},
        {"zero character inside",
         [] { return payloadOf({{"device_name", standin::makeChar(std::string("VX-01\0junk", 10))}}); }, 0, "",
         "Could not decode field \"device_name\"."},
        {"zero character last",
         [] { return payloadOf({{"device_name", standin::makeChar(std::string("VX-01\0", 6))}}); }, 0, "",
         "Could not decode field \"device_name\"."},
        {"several rows", [] { return payloadOf({{"device_name", standin::makeCharMatrix(2, 3)}}); }, 0, "",
         "Could not decode field \"device_name\"."},
        {"empty matrix of several rows keeps the empty message",
         [] { return payloadOf({{"device_name", standin::makeCharMatrix(3, 0)}}); }, 0, "",
         "\"device_name\" must be a non-empty string."},
    };
    // clang-format on
}

class StringReaderTest : public PayloadReadersTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(StringReaderTest, ReadsOrRejectsWithTheFieldNamed) {
    const StringCase& c = GetParam();
    Array payload = c.payload();
    standin::failNextStringConversions(c.failConversions);
    if (std::string(c.message).empty()) {
        EXPECT_EQ(readStringField(payload.get(), "device_name"), c.expected);
        return;
    }
    try {
        readStringField(payload.get(), "device_name");
        ADD_FAILURE() << "accepted";
    } catch (const MexFailure& failure) {
        EXPECT_EQ(failure.identifier, "vexora:mex:invalidArgument");
        EXPECT_STREQ(failure.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StringReaderTest, ::testing::ValuesIn(stringCases()), NameFromWhat());

TEST_F(PayloadReadersTest, OnlyTheFirstElementOfAStructArrayIsRead) {
    Array payload = standin::makeStruct(1, 2, {"v"});
    standin::setField(payload.get(), 0, "v", standin::makeDouble(4));
    standin::setField(payload.get(), 1, "v", standin::makeChar("not read"));
    EXPECT_EQ(readNumberField(payload.get(), "v", false), 4.0);
    Array onlySecond = standin::makeStruct(1, 2, {"v"});
    standin::setField(onlySecond.get(), 1, "v", standin::makeDouble(4));
    EXPECT_FALSE(hasFieldValue(onlySecond.get(), "v"));
}

TEST_F(PayloadReadersTest, PresenceTestMeansPayloadFieldAndValueAllThere) {
    Array empty = standin::makeDoubleMatrix(0, 0);
    Array withEmpty = payloadOf({{"v", standin::makeDoubleMatrix(0, 0)}});
    Array withTwo = payloadOf({{"v", standin::makeDoubleMatrix(1, 2, {1, 2})}});
    EXPECT_FALSE(hasFieldValue(nullptr, "v"));
    EXPECT_FALSE(hasFieldValue(empty.get(), "v"));
    EXPECT_FALSE(hasFieldValue(withEmpty.get(), "v"));
    EXPECT_TRUE(hasFieldValue(withTwo.get(), "v")) << "shape is the reader's business, not presence's";
}

TEST(TruncateToInt32, TruncatesTowardZeroAndSendsOutOfRangeToTheMostNegative) {
    const struct {
        double in;
        std::int32_t out;
    } cases[] = {
        {2.7, 2},
        {-2.7, -2},
        {0.9, 0},
        {2147483647.0, 2147483647},
        {2147483647.9, 2147483647},
        {2147483648.0, std::numeric_limits<std::int32_t>::min()},
        {-2147483648.0, std::numeric_limits<std::int32_t>::min()},
        {-2147483649.0, std::numeric_limits<std::int32_t>::min()},
        {1e12, std::numeric_limits<std::int32_t>::min()},
        {3e9, std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncateToInt32(c.in), c.out) << c.in;
    }
}

}  // namespace
