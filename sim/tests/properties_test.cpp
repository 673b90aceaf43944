// The named properties: every name reads, every writable one takes back what
// it reads, reset restores the defaults, and wrong shapes are refused.
#include <algorithm>
#include <cmath>

#include "sim_test_support.h"

namespace {

using simtest::SimTest;
using Properties = SimTest;

// Equal values, a NaN in a list (a kind the device lacks) equal to a NaN.
bool sameValue(const vxsim::Value& a, const vxsim::Value& b) {
    const auto* x = std::get_if<std::vector<double>>(&a);
    const auto* y = std::get_if<std::vector<double>>(&b);
    if (x == nullptr || y == nullptr) {
        return a == b;
    }
    return std::equal(x->begin(), x->end(), y->begin(), y->end(),
                      [](double p, double q) { return p == q || (std::isnan(p) && std::isnan(q)); });
}

TEST_F(Properties, EveryWritableOneTakesBackWhatItReadsAndResetRestoresIt) {
    vxsim::reset();  // the fixture's quick delays are not the defaults
    const std::vector<std::string> names = vxsim::propertyNames();
    ASSERT_GE(names.size(), 40U);
    std::map<std::string, vxsim::Value> defaults;
    for (const std::string& name : names) {
        vxsim::Value value;
        ASSERT_TRUE(vxsim::get(name, value)) << name;
        defaults[name] = value;
        if (vxsim::propertyWritable(name)) {
            EXPECT_TRUE(vxsim::set(name, value)) << name << " refuses its own value";
        } else {
            EXPECT_FALSE(vxsim::set(name, value)) << name << " is read-only";
        }
    }
    ASSERT_TRUE(vxsim::set("connect_delay_ms", 1.0));
    ASSERT_TRUE(vxsim::set("config_log_path", std::string("elsewhere.log")));
    ASSERT_TRUE(vxsim::set("model", 9.0));
    ASSERT_TRUE(vxsim::set("chunk_removal_waits", 0.0));
    ASSERT_TRUE(vxsim::set("chunk_delivery_delay_ms", 40.0));
    vxsim::reset();
    for (const std::string& name : names) {
        vxsim::Value value;
        ASSERT_TRUE(vxsim::get(name, value));
        EXPECT_TRUE(sameValue(value, defaults[name])) << name << " after reset";
    }
}

struct Refused {
    const char* name;
    vxsim::Value value;
};

class PropertyRefusal : public SimTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(PropertyRefusal, WrongShapesAreRefusedAndChangeNothing) {
    vxsim::Value before;
    ASSERT_TRUE(vxsim::get(GetParam().name, before));
    EXPECT_FALSE(vxsim::set(GetParam().name, GetParam().value));
    vxsim::Value after;
    ASSERT_TRUE(vxsim::get(GetParam().name, after));
    EXPECT_EQ(before, after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PropertyRefusal,
    ::testing::Values(Refused{"model", 256.0}, Refused{"model", std::string("LYX")}, Refused{"model", 1.5},
                      Refused{"hardware_version", std::vector<double>{1, 2}},
                      Refused{"core_version", std::vector<double>{1, 2, 256}},
                      Refused{"config_log_path", std::string(200, 'x')}, Refused{"config_log_buffer_size", -1.0},
                      Refused{"connect_delay_ms", -5.0}, Refused{"connect_callback_delay_ms", -2.0},
                      Refused{"seed", 0.5}, Refused{"battery_level", 256.0},
                      Refused{"channel_types", std::vector<double>{0, 300}}, Refused{"line_frequency_hz", 0.0},
                      Refused{"samples_per_packet", 3e9}, Refused{"chunk_removal_waits", std::string("no")},
                      Refused{"chunk_delivery_delay_ms", 60001.0}, Refused{"channel_types_delay_ms", -1.0},
                      Refused{"channel_types_delay_ms", 2.5}));

TEST_F(Properties, UnknownNamesAreRefused) {
    vxsim::Value value;
    EXPECT_FALSE(vxsim::get("no_such_property", value));
    EXPECT_FALSE(vxsim::set("no_such_property", 1.0));
    EXPECT_FALSE(vxsim::propertyWritable("no_such_property"));
}

TEST_F(Properties, DeviceReadsFollowTheNewestManager) {
    vxsim::Value value;
    ASSERT_TRUE(vxsim::get("model", value));
    EXPECT_EQ(std::get<double>(value), vxsim::roster().front().model) << "before any manager: the first in range";
    connectModel(3);
    ASSERT_TRUE(vxsim::get("model", value));
    EXPECT_EQ(std::get<double>(value), 3.0);
    ASSERT_TRUE(vxsim::get("connected_device", value));
    EXPECT_EQ(std::get<std::string>(value), simtest::deviceNameOfModel(3));
    ASSERT_TRUE(vxsim::get("channel_types", value));
    EXPECT_EQ(std::get<std::vector<double>>(value).size(), 32U + 6U + 1U);
}

TEST_F(Properties, ElectrodeSitesFollowTheCurrentDevicesModel) {
    const auto sites = [] {
        vxsim::Value value;
        EXPECT_TRUE(vxsim::get("electrode_sites", value));
        return std::get<std::string>(value);
    };
    EXPECT_EQ(sites(), "AF7 AF8 TP9 TP10") << "before any manager: the first in range (TERN)";
    ASSERT_TRUE(vxsim::set("electrode_count", 6.0));
    EXPECT_EQ(sites(), "AF7 AF8 TP9 TP10 E5 E6") << "electrodes beyond the montage";
    ASSERT_TRUE(vxsim::set("electrode_count", std::vector<double>{}));
    connectModel(5);
    EXPECT_EQ(sites(), "Fp1 Fp2 F3 F4 C3 C4 O1 O2");
    EXPECT_FALSE(vxsim::set("electrode_sites", std::string("Fp1"))) << "read-only";
}

}  // namespace
