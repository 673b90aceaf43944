// What a marker's text becomes, from an LSL peer or onto the outlet: bounded, well-formed UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "stream/marker_text.h"
#include "support/gateway_fixture.h"

namespace {

struct TextCase {
    const char* what;
    std::string sent;
    std::size_t maxBytes;
    std::string kept;
};

const TextCase kTextCases[] = {
    {"plain ASCII", "stimulus 1", 1024, "stimulus 1"},
    {"UTF-8 of two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 1024,
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"a stray continuation byte", "a\x80z", 1024, "a?z"},
    {"a lead byte without its continuation", "a\xE2\x82z", 1024, "a??z"},
    {"an overlong form", "\xC0\xAF", 1024, "??"},
    {"an encoded surrogate", "\xED\xA0\x80", 1024, "???"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", 1024, "????"},
    {"cut at the bound", "abcdef", 4, "abcd"},
    {"cut before a character that would cross it", "ab\xE2\x82\xAC", 4, "ab"},
    {"empty", "", 1024, ""},
};

class MarkerTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MarkerTextTest, IsKeptBoundedAndWellFormed) {
    const TextCase& c = GetParam();
    EXPECT_EQ(boundedUtf8(c.sent.c_str(), c.maxBytes), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Table, MarkerTextTest, ::testing::ValuesIn(kTextCases), NameFromWhat());

TEST(MarkerText, ANullTextIsEmpty) { EXPECT_EQ(boundedUtf8(nullptr, 16), ""); }

}  // namespace
