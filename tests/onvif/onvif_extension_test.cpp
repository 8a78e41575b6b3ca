// The vendor pattern extension and the thermal extension.
#include <functional>

#include "onvif_test_fixture.h"

namespace {

// Checks two optional camera services: the pattern commands, sent to the extension address, and
// the thermal zoom query, sent to the thermal address. SetUp() writes both addresses and the
// status straight into the client, so no GetCapabilities call is needed. Negative results come
// from checks made before sending, positive ones from the camera's answer.
class OnvifExtensionTest : public OnvifClientTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because the lines below already write to the client and ask
        // the camera for its addresses.
        OnvifClientTest::SetUp();
        // GetPatterns sends the token of a profile, so the client needs profiles before that call.
        fillProfiles(2);
        client->extensionStatus = ONVIF_EXTENSION_ENABLED;
        safeCopyField(client->extensionXaddr, camera.address("onvif_ext").c_str());
        safeCopyField(client->thermalXaddr, camera.address("calorview").c_str());
    }
};

TEST_F(OnvifExtensionTest, PatternRequestsNeedTheExtensionStatus)
{
    OnvifPreset pattern = {1, "abc", "tok"};
    for (int32_t status : {0, 1024, 1280, 1282}) {
        client->extensionStatus = status;
        EXPECT_EQ(onvifGetPatternsHik(client), -1);
        EXPECT_EQ(onvifStartRecordPatternHik(client, &pattern), -1);
        EXPECT_EQ(onvifStopRecordPatternHik(client, &pattern), -1);
        EXPECT_EQ(onvifRunPatternHik(client, &pattern), -1);
        EXPECT_EQ(onvifStopPatternHik(client, &pattern), -1);
    }
    client->extensionStatus = ONVIF_EXTENSION_ENABLED;
    // The status is valid again here, so the missing pattern alone must cause the -1. The empty
    // request list below covers this call and the whole loop.
    EXPECT_EQ(onvifRunPatternHik(client, nullptr), -1);
    EXPECT_TRUE(camera.requests().empty());
}

TEST_F(OnvifExtensionTest, PatternCommandsSendOnlyThePatternToken)
{
    // The second field is the one sent as PatternToken. The third holds a text that would give
    // itself away in the body if the wrong field were used.
    OnvifPreset pattern = {9, "abc", "not-this"};
    struct Case {
        const char *operation;
        std::function<int()> send;
    } cases[] = {
        {"StartRecordPattern", [&] { return onvifStartRecordPatternHik(client, &pattern); }},
        {"StopRecordPattern", [&] { return onvifStopRecordPatternHik(client, &pattern); }},
        {"RunPattern", [&] { return onvifRunPatternHik(client, &pattern); }},
        {"StopPattern", [&] { return onvifStopPatternHik(client, &pattern); }},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(c.send(), 0) << c.operation;
        // Takes the latest request of this operation, the one just sent.
        auto request = camera.requests(c.operation).back();
        std::string op = c.operation;
        EXPECT_NE(request.body.find("<ns1:" + op + "><ns1:PatternToken>abc</ns1:PatternToken></ns1:" + op + ">"),
                  std::string::npos)
            << request.body;
        EXPECT_EQ(request.path, "/onvif/onvif_ext");
        EXPECT_EQ(request.action, "urn:ptz-keyboard:onvif-ext:wsdl/" + op);
        EXPECT_EQ(request.body.find("not-this"), std::string::npos);
    }
    // A refusal by the camera gives 1, distinct from the -1 of a call that was never sent.
    camera.setFault("RunPattern", "Sender", "no pattern");
    EXPECT_EQ(onvifRunPatternHik(client, &pattern), 1);
}

TEST_F(OnvifExtensionTest, GetPatternsKeepsAtMostSixteenBoundedTokens)
{
    ASSERT_EQ(onvifGetPatternsHik(client), 0);
    EXPECT_EQ(client->patternCount, 2);
    EXPECT_STREQ(client->patternTokens[1], "pattern2");
    EXPECT_NE(camera.lastBody("GetPatterns").find("<ns1:ProfileToken>Profile_1</ns1:ProfileToken>"), std::string::npos);

    // The answer lists 20 patterns: one with a token of 40 characters, then numbers 1 to 19, of
    // which number 3 has no token. Entries 0 to 15 are kept, so "p15" is the last. The long token
    // is cut to 31 characters, and number 3 keeps its place with empty text, so later entries do
    // not move up.
    std::string answer = "<ns1:GetPatternsResponse><ns1:Pattern token=\"" + std::string(40, 'p') + "\"/>";
    for (int i = 1; i < 20; i++)
        answer += i == 3 ? "<ns1:Pattern/>" : "<ns1:Pattern token=\"p" + std::to_string(i) + "\"/>";
    camera.setAnswer("GetPatterns", answer + "</ns1:GetPatternsResponse>");
    // An ASSERT inside the lambda leaves only the lambda, so the checks below still run after a
    // failure.
    std::string log = capturedLog([&] { ASSERT_EQ(onvifGetPatternsHik(client), 0); });
    EXPECT_EQ(client->patternCount, 16);
    EXPECT_EQ(std::string(client->patternTokens[0]), std::string(31, 'p'));
    EXPECT_STREQ(client->patternTokens[3], "");
    EXPECT_STREQ(client->patternTokens[15], "p15");
    EXPECT_NE(log.find("GetPatternsHik success 16"), std::string::npos);

    // A failed call must leave the list of the previous one untouched.
    camera.setFault("GetPatterns", "Sender", "none");
    EXPECT_EQ(onvifGetPatternsHik(client), 1);
    EXPECT_EQ(client->patternCount, 16);
}

TEST_F(OnvifExtensionTest, ThermalZoomModeIsAskedAtTheThermalAddress)
{
    // The mode is checked through the log line the call writes.
    std::string log = capturedLog([&] { ASSERT_EQ(onvifThermalGetZoomMode(client), 0); });
    EXPECT_NE(log.find("ZoomSyncMode = 1"), std::string::npos);
    EXPECT_EQ(camera.requests("GetZoomMode").back().path, "/onvif/calorview");
    // Without a thermal address the call returns -2, not the -1 of the pattern commands.
    client->thermalXaddr[0] = '\0';
    EXPECT_EQ(onvifThermalGetZoomMode(client), -2);
}

TEST_F(OnvifExtensionTest, ThermalRetryAfter401GoesToTheThermalAddressAgain)
{
    // The first request is answered with 401 and repeated with a digest. The repetition must use
    // the thermal address as well, not fall back to another service's.
    camera.setAuth(OnvifCamera::Auth::HttpDigest);
    client->authType = ONVIF_AUTH_HTTP_DIGEST;
    std::string log = capturedLog([&] { ASSERT_EQ(onvifThermalGetZoomMode(client), 0); });
    auto requests = camera.requests("GetZoomMode");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/onvif/calorview");
    EXPECT_TRUE(requests[1].digestValid);
    EXPECT_NE(log.find("ZoomSyncMode = 1"), std::string::npos);
}

} // namespace
