// Annotations: stamped by the SDK in microseconds since the Unix epoch,
// listed in order, cleared, and refused as a device would refuse them.
#include "sim_test_support.h"

namespace {

using simtest::SimTest;
using Annotations = SimTest;

std::uint64_t nowMicroseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

TEST_F(Annotations, AreStampedInMicrosecondsSinceTheEpochAndListedInOrder) {
    VxEegManager* manager = connectModel(3);
    const std::uint64_t before = nowMicroseconds();
    ASSERT_EQ(vx_eeg_manager_annotate(manager, "eyes closed"), 0);
    ASSERT_EQ(vx_eeg_manager_annotate(manager, "eyes open"), 0);
    ASSERT_EQ(vx_eeg_manager_annotate(manager, "eyes open"), 0);
    const std::uint64_t after = nowMicroseconds();

    const SdkAnnotation* list = nullptr;
    std::uint64_t count = 0;
    ASSERT_EQ(vx_eeg_manager_get_annotations(manager, &list, &count), 0);
    ASSERT_EQ(count, 3U);
    EXPECT_STREQ(list[0].text, "eyes closed");
    EXPECT_STREQ(list[2].text, "eyes open");
    EXPECT_GE(list[0].timestamp, before);
    EXPECT_LE(list[2].timestamp, after + 3);
    EXPECT_LT(list[0].timestamp, list[1].timestamp);
    EXPECT_LT(list[1].timestamp, list[2].timestamp) << "strictly increasing, even within one microsecond";

    ASSERT_EQ(vx_eeg_manager_clear_annotations(manager), 0);
    ASSERT_EQ(vx_eeg_manager_get_annotations(manager, &list, &count), 0);
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(list, nullptr);
}

TEST_F(Annotations, AreRefusedAsADeviceWouldRefuseThem) {
    ASSERT_EQ(vx_core_init(), 0);
    VxEegManager* idle = vx_eeg_manager_new();
    EXPECT_EQ(vx_eeg_manager_annotate(idle, "x"), 1) << "not connected";
    VxEegManager* manager = connectModel(0);
    EXPECT_EQ(vx_eeg_manager_annotate(manager, ""), 3);
    EXPECT_EQ(vx_eeg_manager_annotate(manager, nullptr), 3);
    ASSERT_TRUE(vxsim::set("calibrating", 1.0));
    EXPECT_EQ(vx_eeg_manager_annotate(manager, "x"), 10);
    const SdkAnnotation* list = nullptr;
    std::uint64_t count = 7;
    ASSERT_EQ(vx_eeg_manager_get_annotations(manager, &list, &count), 0);
    EXPECT_EQ(count, 0U);
}

TEST_F(Annotations, BelongToTheirManager) {
    VxEegManager* first = connectModel(0);
    VxEegManager* second = connectModel(1);
    ASSERT_EQ(vx_eeg_manager_annotate(first, "first"), 0);
    const SdkAnnotation* list = nullptr;
    std::uint64_t count = 0;
    ASSERT_EQ(vx_eeg_manager_get_annotations(second, &list, &count), 0);
    EXPECT_EQ(count, 0U);
}

}  // namespace
