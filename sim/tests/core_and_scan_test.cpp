// The core and the scan: init and close as a real SDK answers them, the
// configuration and version records with their edge values, and the devices
// in range.
#include <set>

#include "sim_test_support.h"

namespace {

using simtest::SimTest;

// "XX:XX:XX:XX:XX:XX" with upper-case hex digits.
bool isMacAddress(const std::string& text) {
    if (text.size() != 17) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = i % 3 == 2 ? c == ':' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!ok) {
            return false;
        }
    }
    return true;
}

using Core = SimTest;

TEST_F(Core, InitAnswersSevenWhenAlreadyOpenAndCloseClosesIt) {
    EXPECT_EQ(vx_core_init(), 0);
    EXPECT_EQ(vx_core_init(), 7);
    vx_core_close();
    EXPECT_EQ(vx_core_init(), 0);
}

struct ClosedCoreCall {
    const char* name;
    std::function<vx_status(VxEegManager*)> call;
};

class ClosedCore : public SimTest, public ::testing::WithParamInterface<ClosedCoreCall> {};

// A manager made while the core was open stays valid, but the calls that need
// the core answer 13 once it is closed.
TEST_P(ClosedCore, AnswersCoreNotInitialized) {
    VxEegManager* manager = connectModel(3);
    vx_core_close();
    EXPECT_EQ(GetParam().call(manager), 13) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClosedCore,
    ::testing::Values(
        ClosedCoreCall{"get_config",
                       [](VxEegManager*) {
                           CoreConfig c{};
                           return vx_core_get_config(&c);
                       }},
        ClosedCoreCall{"scan",
                       [](VxEegManager*) {
                           const ScanEntry* l = nullptr;
                           std::uint64_t n = 0;
                           return vx_core_scan(&l, &n);
                       }},
        ClosedCoreCall{"connect", [](VxEegManager* m) { return vx_eeg_manager_connect(m, "x", nullptr, nullptr); }},
        ClosedCoreCall{"start_stream",
                       [](VxEegManager* m) { return vx_eeg_manager_start_stream(m, nullptr, nullptr); }},
        ClosedCoreCall{"set_data_stream_rate",
                       [](VxEegManager* m) { return vx_eeg_manager_set_data_stream_rate(m, 6); }},
        ClosedCoreCall{"load_config", [](VxEegManager* m) { return vx_eeg_manager_load_config(m, nullptr, nullptr); }},
        ClosedCoreCall{"annotate", [](VxEegManager* m) { return vx_eeg_manager_annotate(m, "x"); }},
        ClosedCoreCall{"get_annotations",
                       [](VxEegManager* m) {
                           const SdkAnnotation* l = nullptr;
                           std::uint64_t n = 0;
                           return vx_eeg_manager_get_annotations(m, &l, &n);
                       }},
        ClosedCoreCall{"clear_annotations", [](VxEegManager* m) { return vx_eeg_manager_clear_annotations(m); }}),
    [](const ::testing::TestParamInfo<ClosedCoreCall>& param) { return std::string(param.param.name); });

TEST_F(Core, VersionAndConfigurationArePlausibleByDefault) {
    const CoreVersion* version = vx_core_get_version();
    ASSERT_NE(version, nullptr);
    EXPECT_GE(version->major, 1);
    ASSERT_EQ(vx_core_init(), 0);
    CoreConfig config;
    std::memset(&config, 0xEE, sizeof config);
    ASSERT_EQ(vx_core_get_config(&config), 0);
    EXPECT_GT(config.log_buffer_size, 0U);
    EXPECT_GT(config.chunk_size, 0U);
    EXPECT_STREQ(config.log_path, "vxcore.log");
    EXPECT_EQ(config.update_path[0], '\0');
    EXPECT_EQ(config.reserved0[0], 0) << "the record is zero-filled";
}

TEST_F(Core, RecordsCarryEdgeValuesSetByProperties) {
    const std::string longPath(199, 'p');
    ASSERT_TRUE(vxsim::set("config_log_buffer_size", std::uint64_t{0x8000000000000005ULL}));
    ASSERT_TRUE(vxsim::set("config_append_logs", 2.0));
    ASSERT_TRUE(vxsim::set("config_log_path", longPath));
    ASSERT_TRUE(vxsim::set("config_chunk_size", 0.0));
    ASSERT_TRUE(vxsim::set("core_version", std::vector<double>{10, 0, 255}));
    EXPECT_FALSE(vxsim::set("config_update_path", std::string(200, 'u'))) << "the field holds 199 and a NUL";

    ASSERT_EQ(vx_core_init(), 0);
    CoreConfig config{};
    ASSERT_EQ(vx_core_get_config(&config), 0);
    EXPECT_EQ(config.log_buffer_size, 0x8000000000000005ULL);
    EXPECT_EQ(config.append_logs, 2);
    EXPECT_EQ(std::string(config.log_path), longPath);
    EXPECT_EQ(config.chunk_size, 0U);
    const CoreVersion* version = vx_core_get_version();
    EXPECT_EQ(version->major, 10);
    EXPECT_EQ(version->minor, 0);
    EXPECT_EQ(version->patch, 255);
}

using Scan = SimTest;

TEST_F(Scan, ListsOneHeadsetPerModelWithOwnNameMacAndSerial) {
    ASSERT_EQ(vx_core_init(), 0);
    const ScanEntry* list = nullptr;
    std::uint64_t count = 0;
    ASSERT_EQ(vx_core_scan(&list, &count), 0);
    ASSERT_GE(count, 6U);
    std::set<std::string> names;
    std::set<std::string> macs;
    for (std::uint64_t i = 0; i < count; ++i) {
        ASSERT_NE(list[i].name, nullptr);
        ASSERT_NE(list[i].mac_address, nullptr);
        EXPECT_TRUE(isMacAddress(list[i].mac_address)) << list[i].mac_address;
        names.insert(list[i].name);
        macs.insert(list[i].mac_address);
    }
    EXPECT_EQ(names.size(), count);
    EXPECT_EQ(macs.size(), count);

    std::set<int> models;
    std::set<std::uint64_t> serials;
    for (const vxsim::RosterDevice& device : vxsim::roster()) {
        models.insert(device.model);
        serials.insert(device.serial_number);
    }
    EXPECT_EQ(models, (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(serials.size(), count);
}

TEST_F(Scan, ListingStaysValidUntilTheNextScan) {
    ASSERT_EQ(vx_core_init(), 0);
    const ScanEntry* list = nullptr;
    std::uint64_t count = 0;
    ASSERT_EQ(vx_core_scan(&list, &count), 0);
    const std::string first = list[0].name;
    vxsim::setRoster({vxsim::modelDevice(2)});  // the world changes, the listing does not
    EXPECT_EQ(std::string(list[0].name), first);
    ASSERT_EQ(vx_core_scan(&list, &count), 0);
    ASSERT_EQ(count, 1U);
    EXPECT_EQ(std::string(list[0].name), vxsim::modelDevice(2).name);
}

TEST_F(Scan, NullTextsAndAnEmptyRange) {
    vxsim::RosterDevice nameless = vxsim::modelDevice(1);
    nameless.null_name = true;
    vxsim::setRoster({nameless});
    ASSERT_EQ(vx_core_init(), 0);
    const ScanEntry* list = nullptr;
    std::uint64_t count = 0;
    ASSERT_EQ(vx_core_scan(&list, &count), 0);
    ASSERT_EQ(count, 1U);
    EXPECT_EQ(list[0].name, nullptr);
    EXPECT_STREQ(list[0].mac_address, nameless.mac_address.c_str());

    vxsim::setRoster({});
    EXPECT_EQ(vx_core_scan(&list, &count), 11);
    EXPECT_EQ(count, 0U);
}

}  // namespace
