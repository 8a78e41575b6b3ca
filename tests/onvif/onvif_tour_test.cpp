// Preset tours and tracks.
#include <cstring>

#include "onvif_test_fixture.h"

namespace {

// Fills two profiles by hand instead of asking the camera. The set-up therefore sends no request,
// which lets tests assert that the camera received nothing, and the differing tokens Profile_1 and
// Profile_2 show which profile a request used.
class OnvifTourTest : public OnvifClientTest {
protected:
    void SetUp() override
    {
        OnvifClientTest::SetUp();
        fillAddresses();
        fillProfiles(2);
    }

    // Gives each spot its own values, so a swapped or repeated spot shows up in the body: spot 0
    // has token "10", speed 0.25 and 1500 ms, spot 2 has "12", 0.75 and 4500 ms. The count must be
    // from 0 to 32, because the loop writes straight into the spot table.
    OnvifPresetTour tour(int spots)
    {
        OnvifPresetTour t;
        memset(&t, 0, sizeof t);
        t.num = 2;
        t.presetNumInTour = spots;
        // A marker text: the client must leave the tour's name out of the request, and the test
        // searches the body for these words.
        safeCopyField(t.tourName, "not sent");
        safeCopyField(t.tourToken, "2");
        for (int j = 0; j < spots; j++) {
            t.spots[j].stayTime = 1500 * (j + 1);
            t.spots[j].speed = 0.25f * static_cast<float>(j + 1);
            safeCopyField(t.spots[j].presetToken, std::to_string(j + 10).c_str());
        }
        return t;
    }

    // Builds one spot of a camera answer. The arguments are finished XML, and an empty one leaves
    // its part out; an empty detail still leaves an empty PresetDetail element.
    std::string spot(const std::string &detail, const std::string &speed, const std::string &stay)
    {
        return "<tt:TourSpot><tt:PresetDetail>" + detail + "</tt:PresetDetail>" + speed + stay + "</tt:TourSpot>";
    }
};

TEST_F(OnvifTourTest, ModifyPresetTourSendsExactlyTheGivenSpotsInOrder)
{
    // No spot, one, several, and the full table.
    for (int count : {0, 1, 3, 32}) {
        OnvifPresetTour t = tour(count);
        ASSERT_EQ(onvifModifyPresetTour(client, &t), 0) << count;
        std::string body = camera.lastBody("ModifyPresetTour");
        EXPECT_NE(body.find("<tptz:PresetTour token=\"2\">"), std::string::npos) << body;
        EXPECT_NE(body.find("<tt:Status><tt:State>Idle</tt:State></tt:Status>"), std::string::npos) << body;
        EXPECT_NE(body.find("<tt:AutoStart>false</tt:AutoStart>"), std::string::npos);
        EXPECT_NE(body.find("<tt:StartingCondition"), std::string::npos) << "the schema requires it";
        EXPECT_EQ(body.find("<tt:Name>"), std::string::npos);
        EXPECT_EQ(body.find("not sent"), std::string::npos);
        size_t position = 0;
        int seen = 0;
        // Visits the spots in document order, with seen as the index of the spot expected next.
        // The tokens start at 10, so the third spot found must carry "12".
        while ((position = body.find("<tt:TourSpot>", position)) != std::string::npos) {
            std::string expected = "<tt:TourSpot><tt:PresetDetail><tt:PresetToken>" + std::to_string(seen + 10) +
                                   "</tt:PresetToken></tt:PresetDetail>";
            EXPECT_EQ(body.compare(position, expected.size(), expected), 0) << body.substr(position, 200);
            // Steps past the start of this match; otherwise the next search would find the same
            // spot again.
            position++;
            seen++;
        }
        // The loop checks only the spots it finds, so this catches missing or surplus ones.
        EXPECT_EQ(seen, count);
    }
    OnvifPresetTour t = tour(3);
    ASSERT_EQ(onvifModifyPresetTour(client, &t), 0);
    std::string body = camera.lastBody("ModifyPresetTour");
    // The single speed of a spot is written as pan, tilt and zoom alike. Stay times turn from
    // milliseconds into durations: 1500 becomes PT00H00M01.500S, and the third spot's 4500 becomes
    // PT00H00M04.500S.
    for (const char *part : {"<tt:PanTilt x=\"0.25\" y=\"0.25\"></tt:PanTilt><tt:Zoom x=\"0.25\"></tt:Zoom>",
                             "<tt:PanTilt x=\"0.75\" y=\"0.75\"></tt:PanTilt><tt:Zoom x=\"0.75\"></tt:Zoom>",
                             "<tt:StayTime>PT00H00M01.500S</tt:StayTime>", "<tt:StayTime>PT00H00M04.500S</tt:StayTime>"})
        EXPECT_NE(body.find(part), std::string::npos) << part << "\n" << body;
}

TEST_F(OnvifTourTest, ASpotWithoutSpeedStillSendsItsStayTime)
{
    OnvifPresetTour t = tour(1);
    // A speed of zero must not take the stay time with it. 60000 ms also shows the carry into
    // minutes and that whole seconds are written without a fraction.
    t.spots[0].speed = 0.0f;
    t.spots[0].stayTime = 60000;
    ASSERT_EQ(onvifModifyPresetTour(client, &t), 0);
    EXPECT_NE(camera.lastBody("ModifyPresetTour").find("<tt:StayTime>PT00H01M00S</tt:StayTime>"), std::string::npos)
        << camera.lastBody("ModifyPresetTour");
}

TEST_F(OnvifTourTest, SpotCountsOutsideTheTableAreRefusedWithoutRequest)
{
    // The values next to both ends of the valid range 0 to 32, and one far beyond it.
    for (int count : {-1, 33, 1000}) {
        // Built with no spots and given its count afterwards, because tour(count) would itself
        // write outside the table.
        OnvifPresetTour t = tour(0);
        t.presetNumInTour = count;
        EXPECT_EQ(onvifModifyPresetTour(client, &t), -1);
    }
    EXPECT_EQ(onvifModifyPresetTour(client, nullptr), -1);
    EXPECT_EQ(onvifOperatePresetTour(client, nullptr), -1);
    EXPECT_EQ(onvifRemovePresetTour(client, nullptr), -1);
    EXPECT_EQ(onvifOperateTrack(client, nullptr), -1);
    // Shows that -1 means refused before sending. A fault from the camera gives 1 instead, as
    // AFailedTourReadLeavesTheRecord expects.
    EXPECT_TRUE(camera.requests().empty());
}

TEST_F(OnvifTourTest, TourTokensAreBoundedAndProfilesFollowTheRules)
{
    // With two profiles and ioCount 1 the calls differ: operating and modifying a tour use
    // Profile_2, while removing and creating one use Profile_1.
    client->ioCount = 1;
    OnvifPresetTour t = tour(0);
    // Fills the token field to its last byte, leaving no terminating zero. The request must carry
    // 31 characters followed directly by the closing tag, so nothing from the fields behind it
    // gets in.
    memset(t.tourToken, 'z', sizeof t.tourToken);
    ASSERT_EQ(onvifOperatePresetTour(client, &t), 0);
    std::string body = camera.lastBody("OperatePresetTour");
    EXPECT_NE(body.find("<tptz:PresetTourToken>" + std::string(31, 'z') + "</tptz:PresetTourToken>"),
              std::string::npos) << body;
    EXPECT_NE(body.find("<tptz:Operation>Start</tptz:Operation>"), std::string::npos);
    EXPECT_NE(body.find("<tptz:ProfileToken>Profile_2</tptz:ProfileToken>"), std::string::npos);
    ASSERT_EQ(onvifModifyPresetTour(client, &t), 0);
    EXPECT_NE(camera.lastBody("ModifyPresetTour").find("<tptz:ProfileToken>Profile_2<"), std::string::npos);
    ASSERT_EQ(onvifRemovePresetTour(client, &t), 0);
    body = camera.lastBody("RemovePresetTour");
    EXPECT_NE(body.find("<tptz:ProfileToken>Profile_1<"), std::string::npos);
    EXPECT_NE(body.find("<tptz:PresetTourToken>" + std::string(31, 'z') + "<"), std::string::npos);
    ASSERT_EQ(onvifCreatePresetTour(client), 0);
    EXPECT_NE(camera.lastBody("CreatePresetTour").find("<tptz:ProfileToken>Profile_1<"), std::string::npos);
    // Only the token of the preset record goes into the track request; its name does not matter.
    OnvifPreset track = {0, "track-a", "ignored"};
    ASSERT_EQ(onvifOperateTrack(client, &track), 0);
    body = camera.lastBody("OperateTrack");
    EXPECT_NE(body.find("<tptz:TrackToken>track-a</tptz:TrackToken>"), std::string::npos) << body;
    EXPECT_NE(body.find("<tptz:Operation>Start</tptz:Operation>"), std::string::npos);
    EXPECT_EQ(camera.requests("OperateTrack")[0].action, "http://www.onvif.org/ver20/ptz/wsdl/OperateTrack");
}

TEST_F(OnvifTourTest, GetPresetToursKeepsTheCamerasTours)
{
    ASSERT_EQ(onvifGetPresetTours(client), 0);
    ASSERT_EQ(client->presetTourCount, 1);
    const PresetTourInfo &first = client->presetTours[0];
    EXPECT_STREQ(first.tourName, "Tour 1");
    EXPECT_STREQ(first.tourToken, "tour1");
    ASSERT_EQ(first.presetNumInTour, 1);
    EXPECT_STREQ(first.spots[0].presetToken, "1");
    // 0.5 is exact in binary, so comparing floats for equality holds here.
    EXPECT_EQ(first.spots[0].speed, 0.5f);
    EXPECT_EQ(first.spots[0].stayTime, 10000);
}

TEST_F(OnvifTourTest, ManyToursOrSpotsAreCappedAndTextsCut)
{
    std::string spots;
    // 40 spots for a table of 32, with the index as token, so the test can tell which ones were
    // kept.
    for (int j = 0; j < 40; j++)
        spots += spot("<tt:PresetToken>" + std::to_string(j) + "</tt:PresetToken>", "", "<tt:StayTime>PT2S</tt:StayTime>");
    std::string answer = "<tptz:GetPresetToursResponse><tptz:PresetTour token=\"t0\"><tt:Name>" + std::string(40, 'n') +
                         "</tt:Name><tt:Status><tt:State>Idle</tt:State></tt:Status><tt:AutoStart>false</tt:AutoStart>"
                         "<tt:StartingCondition/>" + spots + "</tptz:PresetTour>";
    // Adds 39 tours to the one above, 40 in all, with the tokens t0 to t39.
    for (int i = 1; i < 40; i++)
        answer += "<tptz:PresetTour token=\"t" + std::to_string(i) + "\"><tt:Status><tt:State>Idle</tt:State>"
                  "</tt:Status><tt:AutoStart>false</tt:AutoStart><tt:StartingCondition/></tptz:PresetTour>";
    camera.setAnswer("GetPresetTours", answer + "</tptz:GetPresetToursResponse>");
    ASSERT_EQ(onvifGetPresetTours(client), 0);
    // The first 32 tours and spots are kept in order, so the last entries are "t31" and "31". The
    // name of 40 characters is cut to 31, which leaves room for the terminating zero.
    EXPECT_EQ(client->presetTourCount, 32);
    EXPECT_EQ(std::string(client->presetTours[0].tourName), std::string(31, 'n'));
    EXPECT_EQ(client->presetTours[0].presetNumInTour, 32);
    EXPECT_STREQ(client->presetTours[0].spots[31].presetToken, "31");
    EXPECT_EQ(client->presetTours[0].spots[31].stayTime, 2000);
    EXPECT_STREQ(client->presetTours[31].tourToken, "t31");
}

TEST_F(OnvifTourTest, SpotsWithMissingPartsAreReadWithoutHarm)
{
    // The tour has neither token nor name. Its first spot lacks a speed, the second has Home
    // instead of a preset token and only a zoom speed, and the third has no token and no stay
    // time.
    camera.setAnswer("GetPresetTours",
                     "<tptz:GetPresetToursResponse><tptz:PresetTour><tt:Status><tt:State>Idle</tt:State></tt:Status>"
                     "<tt:AutoStart>true</tt:AutoStart><tt:StartingCondition/>" +
                         spot("<tt:PresetToken>a</tt:PresetToken>", "", "<tt:StayTime>PT3S</tt:StayTime>") +
                         spot("<tt:Home>true</tt:Home>", "<tt:Speed><tt:Zoom x=\"0.1\"/></tt:Speed>",
                              "<tt:StayTime>PT4S</tt:StayTime>") +
                         spot("", "<tt:Speed><tt:PanTilt x=\"0.9\" y=\"0.2\"/></tt:Speed>", "") +
                         "</tptz:PresetTour></tptz:GetPresetToursResponse>");
    ASSERT_EQ(onvifGetPresetTours(client), 0);
    const PresetTourInfo &t = client->presetTours[0];
    EXPECT_STREQ(t.tourToken, "");
    EXPECT_STREQ(t.tourName, "");
    ASSERT_EQ(t.presetNumInTour, 3);
    EXPECT_EQ(t.spots[0].stayTime, 3000) << "a stay time without a speed is kept";
    EXPECT_EQ(t.spots[0].speed, 0.0f);
    EXPECT_EQ(t.spots[1].stayTime, 4000);
    // The spot's speed is read from the pan and tilt element, so a zoom speed of 0.1 alone leaves
    // it at zero.
    EXPECT_EQ(t.spots[1].speed, 0.0f);
    EXPECT_STREQ(t.spots[1].presetToken, "");
    // Taken from the x value; the y value of 0.2 is not kept.
    EXPECT_EQ(t.spots[2].speed, 0.9f);
    EXPECT_EQ(t.spots[2].stayTime, 0);
}

TEST_F(OnvifTourTest, TourOptionsNeedAFirstTourToken)
{
    // No tours have been read yet, so the first token is empty. The call then counts as success
    // but sends nothing; after onvifGetPresetTours has stored "tour1" it does send.
    EXPECT_EQ(onvifGetPresetTourOptions(client), 0);
    EXPECT_TRUE(camera.requests().empty());
    ASSERT_EQ(onvifGetPresetTours(client), 0);
    ASSERT_EQ(onvifGetPresetTourOptions(client), 0);
    std::string body = camera.lastBody("GetPresetTourOptions");
    EXPECT_NE(body.find("<tptz:PresetTourToken>tour1</tptz:PresetTourToken>"), std::string::npos) << body;
    const OnvifPresetTourOptions &options = client->presetTourOptions;
    // Index 0 holds the minimum and index 1 the maximum. Stay times are in milliseconds, here one
    // second to one minute.
    EXPECT_EQ(options.panTiltXRange[0], -1.0f);
    EXPECT_EQ(options.panTiltYRange[1], 0.5f);
    EXPECT_EQ(options.zoomRange[1], 1.0f);
    EXPECT_EQ(options.stayTimeRange[0], 1000);
    EXPECT_EQ(options.stayTimeRange[1], 60000);
}

TEST_F(OnvifTourTest, AFailedTourReadLeavesTheRecord)
{
    // The good read must come before the fault is set, as it stores the tour that the failed read
    // must leave alone.
    ASSERT_EQ(onvifGetPresetTours(client), 0);
    camera.setFault("GetPresetTours", "Sender", "no tours");
    EXPECT_EQ(onvifGetPresetTours(client), 1);
    EXPECT_EQ(client->presetTourCount, 1);
    EXPECT_STREQ(client->presetTours[0].tourToken, "tour1");
}

} // namespace
