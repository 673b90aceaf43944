// The device link: which disconnect reports raise the chunk queue's
// link-lost flag, and when it comes down again.
#include "device/device_link.h"
#include "stream/chunk_queue.h"
#include "support/gateway_fixture.h"

namespace {

class DeviceLinkTest : public GatewayTest {};

bool linkLost() { return queueView().linkLost; }

// Each step keeps the next one honest: the stale and null reports come before the genuine one,
// because once the flag is up a wrongly accepted report could no longer be noticed.
TEST_F(DeviceLinkTest, LinkLossIsHeardOnlyFromTheCurrentLink) {
    DeviceLink& link = deviceLink();
    void* const old = link.begin();
    link.end();
    void* const current = link.begin();
    EXPECT_NE(current, old) << "tokens are not reused";
    link.reportLost(old);
    link.reportLost(nullptr);
    EXPECT_FALSE(linkLost()) << "a late report of an ended link";
    // Goes through the free function the SDK would call, so the token check has to hold on that
    // path as well as on the direct `reportLost`.
    onDeviceDisconnect(old);
    EXPECT_FALSE(linkLost()) << "the same through the callback";
    link.reportLost(current);
    EXPECT_TRUE(linkLost());
    // The flag is up at this point, so the check below covers the end and begin as a pair.
    link.end();
    link.begin();
    EXPECT_FALSE(linkLost()) << "a new link starts whole";
}

TEST_F(DeviceLinkTest, EndingTheLinkLowersTheFlagAndRefusesLaterReports) {
    DeviceLink& link = deviceLink();
    void* const token = link.begin();
    EXPECT_EQ(link.currentToken(), token);
    onDeviceDisconnect(token);
    EXPECT_TRUE(linkLost()) << "the callback reports the current link";
    link.end();
    EXPECT_FALSE(linkLost());
    EXPECT_EQ(link.currentToken(), nullptr);
    onDeviceDisconnect(token);
    EXPECT_FALSE(linkLost()) << "a report after the end";
}

}  // namespace
