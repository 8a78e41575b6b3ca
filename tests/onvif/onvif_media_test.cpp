// Media service requests: profiles, stream addresses and the OSD.
#include "onvif_test_fixture.h"

namespace {

// Builds one Profiles element for a made-up answer, with no video source or encoder part.
// profile(3) gives token "P3" and name "nameP3". An empty name selects that default, so this
// helper can't produce an empty Name element. The name is inserted without XML escaping.
std::string profile(int n, const std::string &name = "")
{
    std::string token = "P" + std::to_string(n);
    return "<trt:Profiles token=\"" + token + "\"><tt:Name>" + (name.empty() ? "name" + token : name) +
           "</tt:Name></trt:Profiles>";
}

// Fills in the service addresses but no profiles, because several tests check how the profile
// table itself gets filled. A test that needs entries calls fillProfiles or fetches them.
class OnvifMediaTest : public OnvifClientTest {
protected:
    void SetUp() override
    {
        OnvifClientTest::SetUp();
        fillAddresses();
    }
};

TEST_F(OnvifMediaTest, ProfilesAreKeptInAnswerOrder)
{
    ASSERT_EQ(onvifGetProfiles(client), 0);
    // The count is asserted before the entries are looked at, since the checks below rely on both
    // being there.
    ASSERT_EQ(client->profileCount, 2);
    EXPECT_STREQ(client->profiles[0].token, "Profile_1");
    EXPECT_STREQ(client->profiles[0].name, "mainStream");
    EXPECT_STREQ(client->profiles[0].sourceToken, "VideoSource_1");
    EXPECT_EQ(client->profiles[0].width, 1920);
    EXPECT_EQ(client->profiles[0].height, 1080);
    EXPECT_STREQ(client->profiles[1].token, "Profile_2");
    EXPECT_EQ(client->profiles[1].width, 640);
    EXPECT_EQ(camera.requests("GetProfiles")[0].action, "http://www.onvif.org/ver10/media/wsdl/GetProfiles");
}

// Covers both limits of the profile table: entries past the 32nd are dropped and long names are
// shortened, and neither makes the call fail.
TEST_F(OnvifMediaTest, FortyProfilesKeepThirtyTwoAndLongTextsAreCut)
{
    // The first profile gets the 50-character name, so the loop starts at 2 and the answer holds
    // 40 in total.
    std::string answer = "<trt:GetProfilesResponse>" + profile(1, std::string(50, 'n'));
    for (int i = 2; i <= 40; i++)
        answer += profile(i);
    camera.setAnswer("GetProfiles", answer + "</trt:GetProfilesResponse>");
    // An ASSERT inside the lambda leaves the lambda alone, not the test, so the checks below still
    // run after a failed call.
    std::string log = capturedLog([&] { ASSERT_EQ(onvifGetProfiles(client), 0); });
    EXPECT_EQ(client->profileCount, 32);
    // The last slot, index 31, holds P32: the first 32 are kept in order and P33 to P40 are
    // dropped.
    EXPECT_STREQ(client->profiles[31].token, "P32");
    // 31 of the 50 characters remain, which leaves room for the terminating zero in a field of 32.
    EXPECT_EQ(std::string(client->profiles[0].name), std::string(31, 'n'));
    // 28 is hexadecimal for 40: the log gives the number of profiles the camera sent, not the 32
    // that were kept.
    EXPECT_NE(log.find("response.__sizeProfiles : 28"), std::string::npos);
}

// A shorter answer must replace the whole table. The new profile has just a token, so its empty
// name and zero width show that slot 0 was cleared before being filled, and slot 1 must be empty
// although the count already excludes it.
TEST_F(OnvifMediaTest, ARefreshedListLeavesNoStaleEntries)
{
    ASSERT_EQ(onvifGetProfiles(client), 0);
    camera.setAnswer("GetProfiles", "<trt:GetProfilesResponse><trt:Profiles token=\"only\"/></trt:GetProfilesResponse>");
    ASSERT_EQ(onvifGetProfiles(client), 0);
    EXPECT_EQ(client->profileCount, 1);
    EXPECT_STREQ(client->profiles[0].token, "only");
    EXPECT_STREQ(client->profiles[0].name, "");
    EXPECT_EQ(client->profiles[0].width, 0);
    EXPECT_STREQ(client->profiles[1].token, "");
}

// Unlike a shorter answer, a fault must not touch the table: it is cleared after success, not
// before the request. The result is the SOAP error, 1, as opposed to the negative codes for calls
// refused locally.
TEST_F(OnvifMediaTest, AFailedProfilesCallLeavesTheListAndLogsTheMode)
{
    ASSERT_EQ(onvifGetProfiles(client), 0);
    camera.setFault("GetProfiles", "Sender", "refused");
    // Digest mode is chosen because the log is expected to mention its 401 exchange.
    client->authType = ONVIF_AUTH_HTTP_DIGEST;
    int result = 0;
    std::string log = capturedLog([&] { result = onvifGetProfiles(client); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(client->profileCount, 2);
    EXPECT_STREQ(client->profiles[1].token, "Profile_2");
    EXPECT_NE(log.find("type : 302"), std::string::npos);
    EXPECT_NE(log.find("soap->error : 1"), std::string::npos);
    EXPECT_NE(log.find("digest 401"), std::string::npos);
}

TEST_F(OnvifMediaTest, StreamUriAsksForRtspUnicastAndKeepsTheAddress)
{
    fillProfiles(2);
    // Profile numbers count from 1, so 2 selects profiles[1] for the token and streamUris[1] for
    // the answer.
    int32_t number = 2;
    ASSERT_EQ(onvifGetStreamUri(client, &number), 0);
    std::string body = camera.lastBody("GetStreamUri");
    EXPECT_NE(body.find("<tt:Stream>RTP-Unicast</tt:Stream>"), std::string::npos) << body;
    EXPECT_NE(body.find("<tt:Protocol>RTSP</tt:Protocol>"), std::string::npos);
    EXPECT_EQ(body.find("Tunnel"), std::string::npos);
    EXPECT_NE(body.find("<trt:ProfileToken>Profile_2</trt:ProfileToken>"), std::string::npos);
    EXPECT_STREQ(client->streamUris[1].uri, "rtsp://127.0.0.1:554/Streaming/Channels/101");
    // The timeout is kept in milliseconds, so 60000 is one minute.
    EXPECT_EQ(client->streamUris[1].timeout, 60000);
    // The slot of the other profile stays empty: a reply fills no entry but the one asked for.
    EXPECT_STREQ(client->streamUris[0].uri, "");
}

TEST_F(OnvifMediaTest, StreamUriProfileNumbersOutsideTheTableAreRefusedWithoutRequest)
{
    fillProfiles(1);
    // The table has 32 places, so 0 and 33 are the nearest numbers outside it on either side. The
    // bound is the table size, not the number of profiles the camera has.
    for (int32_t number : {0, -1, 33, 1000}) {
        EXPECT_EQ(onvifGetStreamUri(client, &number), -1) << number;
    }
    EXPECT_EQ(onvifGetStreamUri(client, nullptr), -1);
    EXPECT_TRUE(camera.requests().empty());
}

// Number 2 lies inside the table but past the single filled profile. The client doesn't refuse it;
// it sends the empty token from the unused slot and leaves the decision to the camera, whose fault
// comes back as 1.
TEST_F(OnvifMediaTest, StreamUriOfAProfileTheCameraLacksSendsAnEmptyToken)
{
    fillProfiles(1);
    camera.setFault("GetStreamUri", "Sender", "no profile");
    int32_t number = 2;
    EXPECT_EQ(onvifGetStreamUri(client, &number), 1);
    std::string body = camera.lastBody("GetStreamUri");
    // An empty element may be written in two ways that mean the same in XML, so either is
    // accepted.
    EXPECT_TRUE(body.find("<trt:ProfileToken></trt:ProfileToken>") != std::string::npos ||
                body.find("<trt:ProfileToken/>") != std::string::npos)
        << body;
}

TEST_F(OnvifMediaTest, StreamUriOverLongAddressIsCut)
{
    fillProfiles(1);
    // The prefix has 17 characters, so the address is 317 long. The 127 that are kept are the
    // prefix and 110 of the u's, yet the call still reports success.
    std::string uri = "rtsp://127.0.0.1/" + std::string(300, 'u');
    camera.setAnswer("GetStreamUri", "<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>" + uri +
                                         "</tt:Uri><tt:InvalidAfterConnect>false</tt:InvalidAfterConnect>"
                                         "<tt:InvalidAfterReboot>false</tt:InvalidAfterReboot>"
                                         "<tt:Timeout>P1D</tt:Timeout></trt:MediaUri></trt:GetStreamUriResponse>");
    int32_t number = 1;
    ASSERT_EQ(onvifGetStreamUri(client, &number), 0);
    EXPECT_EQ(std::string(client->streamUris[0].uri), uri.substr(0, 127));
    // The XML duration P1D is one day: 24 * 3600 * 1000 = 86400000 milliseconds.
    EXPECT_EQ(client->streamUris[0].timeout, 86400000);
}

// Reads the OSD token, then sends a text OSD built from the position, font size and text in the
// client record.
TEST_F(OnvifMediaTest, OsdTokenIsTheLastOneAndSetOsdSendsTheTextOsd)
{
    ASSERT_EQ(onvifGetOsdDisplay(client), 0);
    EXPECT_STREQ(client->osdToken, "OsdToken_102");
    EXPECT_NE(camera.lastBody("GetOSDs").find("<trt:ConfigurationToken>VideoSourceToken</trt:ConfigurationToken>"),
              std::string::npos);
    // The stored token is wiped, yet SetOSD must still carry OsdToken_102. The setter therefore
    // has to obtain the token again and can't rely on an earlier read.
    client->osdToken[0] = '\0';
    client->osdPosX = 0.5f;
    client->osdPosY = -0.25f;
    client->osdFontSize = 32;
    // The angle brackets test the escaping: the text has to appear as "Gate &lt;1&gt;", or it
    // would break the XML around it.
    safeCopyField(client->osdText, "Gate <1>");
    ASSERT_EQ(onvifSetOsdDisplay(client), 0);
    std::string body = camera.lastBody("SetOSD");
    // Each fragment is searched for separately, so the test fixes what is sent but not the order
    // of the elements.
    for (const char *part : {"token=\"OsdToken_102\"", "<tt:VideoSourceConfigurationToken>VideoSourceToken<",
                             "<tt:Type>Text</tt:Type>", "<tt:Type>Custom</tt:Type>", "x=\"0.5\"", "y=\"-0.25\"",
                             "<tt:Type>Plain</tt:Type>", "<tt:FontSize>32</tt:FontSize>", "X=\"255\"", "Y=\"0\"",
                             "Z=\"255\"", "Colorspace=\"http://www.onvif.org/ver10/colorspace/YCbCr\"",
                             "<tt:PlainText>Gate &lt;1&gt;</tt:PlainText>",
                             "<tt:Extension><tt:ChannelName>false</tt:ChannelName></tt:Extension>"})
        EXPECT_NE(body.find(part), std::string::npos) << part << "\n" << body;
    EXPECT_EQ(body.find("BackgroundColor"), std::string::npos);
}

} // namespace
