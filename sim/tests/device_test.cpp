// The connected device's records: information and features per model, the
// rate limits of each model, overrides with edge values, gain codes, battery.
#include "sim_test_support.h"

namespace {

using simtest::SimTest;

struct ModelCase {
    std::uint8_t model;
    std::uint8_t electrodes;
    bool accel;
    bool gyro;
    bool bipolar;
    std::uint8_t fastestCode;  // lower codes are faster rates
};

class ModelRecords : public SimTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ModelRecords, ReportRecordsFeaturesAndRateLimits) {
    const ModelCase& expected = GetParam();
    VxEegManager* manager = connectModel(expected.model);
    const DeviceInfoRecord* info = vx_eeg_manager_get_device_info(manager);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->model, expected.model);
    EXPECT_GE(info->samples_per_packet, 1);
    EXPECT_LE(info->samples_per_packet, 4096);
    EXPECT_GT(info->serial_number, 0U);
    EXPECT_GE(info->firmware_version.major, 1);

    const VxDeviceFeatures* features = vx_core_device_features_get(info);
    ASSERT_NE(features, nullptr);
    EXPECT_EQ(vx_core_device_features_electrode_count(features), expected.electrodes);
    EXPECT_EQ(vx_core_device_features_has_accel(features) != 0, expected.accel);
    EXPECT_EQ(vx_core_device_features_has_gyro(features) != 0, expected.gyro);
    EXPECT_EQ(vx_core_device_features_is_bipolar(features) != 0, expected.bipolar);

    for (std::uint8_t code = 0; code <= 7; ++code) {
        const vx_status want = code <= 6 && code >= expected.fastestCode ? 0 : 3;
        EXPECT_EQ(vx_eeg_manager_set_data_stream_rate(manager, code), want) << "code " << int(code);
        if (want == 0) {
            EXPECT_EQ(vx_eeg_manager_get_sample_frequency(manager), code);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Family, ModelRecords,
    ::testing::Values(ModelCase{0, 4, true, false, false, 5}, ModelCase{1, 2, false, false, true, 6},
                      ModelCase{2, 8, true, false, false, 6}, ModelCase{3, 32, true, true, false, 0},
                      ModelCase{4, 6, true, false, false, 5}, ModelCase{5, 8, true, true, false, 5}),
    [](const ::testing::TestParamInfo<ModelCase>& param) { return "model" + std::to_string(param.param.model); });

using Device = SimTest;

TEST_F(Device, RecordsAreNullUntilConnectedAndFollowOverrides) {
    ASSERT_EQ(vx_core_init(), 0);
    VxEegManager* manager = vx_eeg_manager_new();
    EXPECT_EQ(vx_eeg_manager_get_device_info(manager), nullptr);
    const BatteryInfoRecord none = vx_eeg_manager_get_battery_info(manager);
    EXPECT_EQ(none.level, 0);

    ASSERT_EQ(vx_eeg_manager_connect(manager, simtest::deviceNameOfModel(3).c_str(), nullptr, nullptr), 0);
    ASSERT_TRUE(simtest::eventually([manager] { return vx_eeg_manager_is_connected(manager) != 0; }));
    ASSERT_TRUE(vxsim::set("model", 9.0));
    ASSERT_TRUE(vxsim::set("serial_number", std::uint64_t{UINT64_MAX}));
    ASSERT_TRUE(vxsim::set("samples_per_packet", 5000.0));
    ASSERT_TRUE(vxsim::set("hardware_version", std::vector<double>{2, 1, 0}));
    ASSERT_TRUE(vxsim::set("electrode_count", 3.0));
    const DeviceInfoRecord* info = vx_eeg_manager_get_device_info(manager);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->model, 9);
    EXPECT_EQ(info->serial_number, UINT64_MAX);
    EXPECT_EQ(info->samples_per_packet, 5000);
    EXPECT_EQ(info->hardware_version.major, 2);
    EXPECT_EQ(info->hardware_version.patch, 0);
    EXPECT_EQ(vx_core_device_features_electrode_count(vx_core_device_features_get(info)), 3);
    EXPECT_EQ(vx_eeg_manager_set_data_stream_rate(manager, 0), 0) << "an unknown model takes every rate";

    ASSERT_TRUE(vxsim::set("model", std::vector<double>{}));  // cleared
    EXPECT_EQ(vx_eeg_manager_get_device_info(manager)->model, 3);
    vxsim::Value serial;
    ASSERT_TRUE(vxsim::get("serial_number", serial));
    EXPECT_EQ(std::get<std::uint64_t>(serial), UINT64_MAX);
}

TEST_F(Device, FeaturesOfARecordItDidNotHandOutFollowTheModelCode) {
    DeviceInfoRecord foreign{};
    foreign.model = 5;
    const VxDeviceFeatures* features = vx_core_device_features_get(&foreign);
    ASSERT_NE(features, nullptr);
    EXPECT_EQ(vx_core_device_features_electrode_count(features), 8);
    foreign.model = 9;
    EXPECT_EQ(vx_core_device_features_get(&foreign), nullptr);
    EXPECT_EQ(vx_core_device_features_get(nullptr), nullptr);
}

TEST_F(Device, MultipliersMapToGainCodesAndOthersToNone) {
    const std::pair<std::int32_t, std::uint8_t> table[] = {{1, 0},   {2, 1},   {4, 2},   {6, 3},    {8, 4},   {12, 5},
                                                           {0, 255}, {3, 255}, {5, 255}, {24, 255}, {-1, 255}};
    for (const auto& [multiplier, code] : table) {
        EXPECT_EQ(vx_multiplier_to_gain_mode(multiplier), code) << multiplier;
    }
}

TEST_F(Device, ChannelSettersRecordWhatTheyReceive) {
    VxEegManager* manager = connectModel(2);
    vx_eeg_manager_set_channel_enabled(manager, 1, 0);
    vx_eeg_manager_set_channel_gain(manager, 2, 4);
    vx_eeg_manager_set_channel_gain(manager, 3, 200);  // not a gain code: ignored
    vx_eeg_manager_set_channel_bias(manager, 40, 3);   // no such electrode: recorded, not applied
    vxsim::Value value;
    ASSERT_TRUE(vxsim::get("channel_enabled", value));
    EXPECT_EQ(std::get<std::vector<double>>(value), (std::vector<double>{1, 0, 1, 1, 1, 1, 1, 1}));
    ASSERT_TRUE(vxsim::get("channel_gain", value));
    EXPECT_EQ(std::get<std::vector<double>>(value), (std::vector<double>{0, 0, 4, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(vxsim::get("last_channel_gain", value));
    EXPECT_EQ(std::get<std::vector<double>>(value), (std::vector<double>{3, 200}));
    ASSERT_TRUE(vxsim::get("last_channel_bias", value));
    EXPECT_EQ(std::get<std::vector<double>>(value), (std::vector<double>{40, 3}));
    ASSERT_TRUE(vxsim::get("channel_bias", value));
    EXPECT_EQ(std::get<std::vector<double>>(value), std::vector<double>(8, 0.0));
    EXPECT_EQ(vx_eeg_manager_load_config(manager, nullptr, nullptr), 0);
    ASSERT_TRUE(vxsim::get("config_loads", value));
    EXPECT_EQ(std::get<double>(value), 1.0);
}

TEST_F(Device, BatteryDrainsWhileStreamingUnlessCharging) {
    VxEegManager* manager = connectModel(0);
    const BatteryInfoRecord before = vx_eeg_manager_get_battery_info(manager);
    EXPECT_EQ(before.level, 87);
    EXPECT_EQ(before.charger_connected, 0);
    ASSERT_TRUE(vxsim::set("battery_drain_per_hour", 360000.0));  // 100 % per second
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    EXPECT_TRUE(simtest::eventually([manager] { return vx_eeg_manager_get_battery_info(manager).level < 80; }));
    vx_eeg_manager_stop_stream(manager, nullptr, nullptr);

    ASSERT_TRUE(vxsim::set("battery_level", 50.0));
    ASSERT_TRUE(vxsim::set("charger_connected", 2.0));
    ASSERT_TRUE(vxsim::set("charging", 1.0));
    ASSERT_TRUE(simtest::eventually([manager] { return vx_eeg_manager_is_streaming(manager) == 0; }));
    ASSERT_EQ(vx_eeg_manager_start_stream(manager, nullptr, nullptr), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const BatteryInfoRecord charging = vx_eeg_manager_get_battery_info(manager);
    EXPECT_EQ(charging.level, 50);
    EXPECT_EQ(charging.charger_connected, 2) << "boolean bytes are reported as set";
    EXPECT_EQ(charging.charging, 1);
}

}  // namespace
