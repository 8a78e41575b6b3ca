// A client record logged in to a fresh stand-in camera, and the log capture
// the request tests read.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "onvif_camera.h"
#include "onvif_client_api.h"
#include "safe_strncpy.h"
#include "test_root.h"

class OnvifClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(camera.start());
        client = createOnvifClient();
        ASSERT_NE(client, nullptr);
        client->login.port = camera.port();
        safeCopyField(client->login.ip, "127.0.0.1");
        safeCopyField(client->login.username, "admin");
        safeCopyField(client->login.password, "admin123");
        client->authType = ONVIF_AUTH_NONE;
    }

    void TearDown() override { destroyOnvifClient(&client); }

    // The service addresses as the set-up requests would leave them.
    void fillAddresses()
    {
        safeCopyField(client->deviceXaddr, camera.address("device_service").c_str());
        safeCopyField(client->mediaXaddr, camera.address("media").c_str());
        safeCopyField(client->ptzXaddr, camera.address("ptz").c_str());
        safeCopyField(client->imagingXaddr, camera.address("imaging").c_str());
    }

    void fillProfiles(int count)
    {
        for (int i = 0; i < count; i++) {
            std::string n = std::to_string(i + 1);
            safeCopyField(client->profiles[i].token, ("Profile_" + n).c_str());
            safeCopyField(client->profiles[i].sourceToken, ("VideoSource_" + n).c_str());
        }
        client->profileCount = count;
    }

    TestRoot root;
    OnvifCamera camera;
    OnvifClient *client = nullptr;
};

// Standard output of a block of code (the client's log lines).
template <typename Body> std::string capturedLog(Body body)
{
    ::testing::internal::CaptureStdout();
    body();
    return ::testing::internal::GetCapturedStdout();
}
