/*
 * Follows a client record from creation to release without a camera. A new record has zero counts
 * and no service addresses, so its requests return -2, while a null record gives -1. Destroying
 * takes the address of the pointer and sets it to null, which is what makes a second call
 * harmless.
 */
#include <gtest/gtest.h>

#include "onvif_client_api.h"

namespace {

TEST(OnvifClientRecord, ANewRecordIsZeroAndItsServicesAreEmpty)
{
    OnvifClient *client = createOnvifClient();
    ASSERT_NE(client, nullptr);
    ASSERT_NE(client->digestInfo, nullptr);
    EXPECT_EQ(client->digestSaved, 0);
    EXPECT_EQ(client->channel, 0);
    EXPECT_EQ(client->profileCount, 0);
    // A valid profile index, so that -2 can only come from the missing service and not from the
    // argument.
    int32_t profile = 1;
    EXPECT_EQ(onvifGetProfiles(client), -2);
    EXPECT_EQ(onvifGetStreamUri(client, &profile), -2);
    EXPECT_EQ(onvifGetOsdDisplay(client), -2);
    EXPECT_EQ(onvifSetOsdDisplay(client), -2);
    EXPECT_EQ(client->channel, 0);
    destroyOnvifClient(&client);
    EXPECT_EQ(client, nullptr);
}

TEST(OnvifClientRecord, DestroyingNothingOrTwiceDoesNothing)
{
    destroyOnvifClient(nullptr);
    OnvifClient *client = nullptr;
    destroyOnvifClient(&client);
    client = createOnvifClient();
    destroyOnvifClient(&client);
    destroyOnvifClient(&client);
    EXPECT_EQ(client, nullptr);
}

TEST(OnvifClientRecord, MissingRecordIsAnInvalidArgument)
{
    int32_t profile = 1;
    EXPECT_EQ(onvifGetCapabilities(nullptr), -1);
    EXPECT_EQ(onvifGetDeviceInfomation(nullptr), -1);
    EXPECT_EQ(onvifGetSystemDateAndTime(nullptr), -1);
    EXPECT_EQ(onvifGetProfiles(nullptr), -1);
    EXPECT_EQ(onvifGetStreamUri(nullptr, &profile), -1);
    onvifDigestInfoRelease(nullptr);
}

} // namespace
