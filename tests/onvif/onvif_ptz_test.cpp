// PTZ requests: moves and stops, the node's limits, presets and home.
#include <cstring>
#include <functional>

#include "onvif_test_fixture.h"

namespace {

// Each test sends through the client to the test camera, then reads the recorded request body back
// with has or token. Both look at the last body of an operation, so they must be called before
// that operation is sent again.
class OnvifPtzTest : public OnvifClientTest {
protected:
    void SetUp() override
    {
        OnvifClientTest::SetUp();
        fillAddresses();
        fillProfiles(2);
    }
    bool has(const std::string &operation, const std::string &part)
    {
        return camera.lastBody(operation).find(part) != std::string::npos;
    }
    // Returns the text between an opening tptz tag and the next '<'. For
    // <tptz:ProfileToken>P2</tptz:ProfileToken> that is P2. A missing element gives "(none)",
    // which keeps it apart from an empty one, which gives "". The tag is matched without
    // attributes.
    std::string token(const std::string &operation, const std::string &element = "ProfileToken")
    {
        std::string body = camera.lastBody(operation);
        std::string open = "<tptz:" + element + ">";
        size_t start = body.find(open);
        if (start == std::string::npos)
            return "(none)";
        start += open.size();
        // If no '<' follows, find returns npos and the length becomes huge; substr then simply
        // stops at the end of the body.
        return body.substr(start, body.find('<', start) - start);
    }
};

TEST_F(OnvifPtzTest, ContinuousMoveSendsTheVelocityOfItsModeAndNoTimeout)
{
    // Zoom takes its speed from the first member of PtzSpeed: {0.75, 9.0} must send x="0.75" and
    // the 9 must appear nowhere. The speeds are exact binary fractions, so their printed form is
    // short and can be compared as text.
    struct Case {
        int mode;
        PtzSpeed speed;
        const char *expected;
        const char *absent;
    } cases[] = {
        {ONVIF_PTZ_MODE_PANTILT, {0.5f, -0.25f}, "<tt:PanTilt x=\"0.5\" y=\"-0.25\">", "Zoom"},
        {ONVIF_PTZ_MODE_PANTILT, {-1.0f, 1.0f}, "<tt:PanTilt x=\"-1\" y=\"1\">", "Zoom"},
        {ONVIF_PTZ_MODE_ZOOM, {0.75f, 9.0f}, "<tt:Zoom x=\"0.75\">", "PanTilt"},
        {ONVIF_PTZ_MODE_ZOOM, {-0.125f, 0.0f}, "<tt:Zoom x=\"-0.125\">", "PanTilt"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(onvifContinuousMove(client, &c.speed, c.mode), 0);
        std::string body = camera.lastBody("ContinuousMove");
        EXPECT_NE(body.find(c.expected), std::string::npos) << body;
        // The axis that is not moved must be left out altogether, not sent with speed zero.
        EXPECT_EQ(body.find(c.absent), std::string::npos) << body;
        EXPECT_EQ(body.find("Timeout"), std::string::npos);
        EXPECT_EQ(body.find("space="), std::string::npos);
    }
    // Index 0 is the first request of the loop above, and the action is checked just once.
    EXPECT_EQ(camera.requests("ContinuousMove")[0].action, "http://www.onvif.org/ver20/ptz/wsdl/ContinuousMove");
    // The two wrappers get the same speed, so only the mode each one chooses can make the bodies
    // differ.
    PtzSpeed speed = {0.5f, 0.5f};
    ASSERT_EQ(onvifPanTiltMove(client, &speed), 0);
    EXPECT_TRUE(has("ContinuousMove", "<tt:PanTilt x=\"0.5\" y=\"0.5\">"));
    ASSERT_EQ(onvifZoomMove(client, &speed), 0);
    EXPECT_TRUE(has("ContinuousMove", "<tt:Zoom x=\"0.5\">"));
}

// Modes 0 and 1 are the known ones, so 2 is the first invalid value. Arguments are refused with -1
// before anything is sent, which the empty request list at the end confirms for all six calls.
TEST_F(OnvifPtzTest, AnUnknownModeOrMissingSpeedSendsNothing)
{
    PtzSpeed speed = {0.1f, 0.1f};
    EXPECT_EQ(onvifContinuousMove(client, &speed, 2), -1);
    EXPECT_EQ(onvifContinuousMove(client, nullptr, 0), -1);
    EXPECT_EQ(onvifPtzStop(client, 2), -1);
    EXPECT_EQ(onvifCreatePreset(client, nullptr), -1);
    EXPECT_EQ(onvifGotoPreset(client, nullptr), -1);
    EXPECT_EQ(onvifSendAuxiliaryCommand(client, nullptr), -1);
    EXPECT_TRUE(camera.requests().empty());
}

// A Stop without PanTilt or Zoom stops that axis too, so each stop names both:
// the axis it ends as true, the other as false (a zoom still held keeps zooming).
TEST_F(OnvifPtzTest, StopNamesBothAxesAndEndsOnlyItsOwn)
{
    struct Case {
        const char *name;
        std::function<int()> send;
        const char *panTilt;
        const char *zoom;
    } cases[] = {
        {"onvifPanTiltStop", [&] { return onvifPanTiltStop(client); }, "true", "false"},
        {"onvifZoomStop", [&] { return onvifZoomStop(client); }, "false", "true"},
        {"onvifPtzStop mode 0", [&] { return onvifPtzStop(client, ONVIF_PTZ_MODE_PANTILT); }, "true", "false"},
        {"onvifPtzStop mode 1", [&] { return onvifPtzStop(client, ONVIF_PTZ_MODE_ZOOM); }, "false", "true"},
        {"onvifPtzStopAll", [&] { return onvifPtzStopAll(client); }, "true", "true"},
    };
    for (const Case &c : cases) {
        // Stopping the test here on a failed send keeps the two checks below from reading the body
        // of the previous case.
        ASSERT_EQ(c.send(), 0) << c.name;
        EXPECT_EQ(token("Stop", "PanTilt"), c.panTilt) << c.name;
        EXPECT_EQ(token("Stop", "Zoom"), c.zoom) << c.name;
    }
    // Five cases and five requests: onvifPtzStopAll, too, must stop both axes with a single
    // request instead of one per axis.
    EXPECT_EQ(camera.requests("Stop").size(), 5u);
}

// A GetProfiles answer with profiles P1, P2, ...; '+' gives a profile a PTZ
// configuration, '-' leaves it without one.
std::string profilesAnswer(const std::string &ptz)
{
    // The string's length sets the number of profiles. "-+" gives P1 without a PTZ configuration
    // and P2 with one named PTZ_2, and "" gives an answer with no profiles.
    std::string body = "<trt:GetProfilesResponse>";
    for (size_t i = 0; i < ptz.size(); i++) {
        std::string n = std::to_string(i + 1);
        body += "<trt:Profiles token=\"P" + n + "\" fixed=\"true\"><tt:Name>stream" + n + "</tt:Name>";
        if (ptz[i] == '+')
            body += "<tt:PTZConfiguration token=\"PTZ_" + n + "\"><tt:Name>PTZ</tt:Name><tt:UseCount>1</tt:UseCount>"
                    "<tt:NodeToken>PTZNODETOKEN</tt:NodeToken></tt:PTZConfiguration>";
        body += "</trt:Profiles>";
    }
    return body + "</trt:GetProfilesResponse>";
}

// Which profile each PTZ request names: the rule's pick (the second profile for
// cameras with DeviceIO video sources on the selected-profile requests, else the
// first) when it exists and has a PTZ configuration, otherwise the first profile
// that has one; when none has one, the pick if it exists, else the first.
TEST_F(OnvifPtzTest, EveryPtzRequestNamesAnExistingProfileWithPtz)
{
    OnvifPreset preset = {1, "1", "1"};
    OnvifPresetTour tour = {};
    safeCopyField(tour.tourToken, "1");
    PtzSpeed speed = {0.1f, 0.1f};
    // The send functions capture the locals above by reference, so preset, tour and speed must
    // outlive the table. Values that one request writes into them are seen by the requests after
    // it.
    struct Request {
        const char *operation;
        bool selected; // on the selected profile, else on the first
        std::function<int()> send;
    } requests[] = {
        {"ContinuousMove", true, [&] { return onvifPanTiltMove(client, &speed); }},
        {"GetPresets", true, [&] { return onvifGetPresets(client); }},
        {"SetPreset", true, [&] { return onvifCreatePreset(client, &preset); }},
        {"GotoPreset", true, [&] { return onvifGotoPreset(client, &preset); }},
        {"RemovePreset", true, [&] { return onvifRemovePreset(client, &preset); }},
        {"GotoHomePosition", true, [&] { return onvifGotoHomePosition(client); }},
        {"GetPresetTours", true, [&] { return onvifGetPresetTours(client); }},
        {"GetPresetTourOptions", true, [&] { return onvifGetPresetTourOptions(client); }},
        {"ModifyPresetTour", true, [&] {
             // Set inside the function, just before the send, so the record's first tour has the
             // same token as tour whatever the earlier requests of this table left there.
             safeCopyField(client->presetTours[0].tourToken, "1");
             return onvifModifyPresetTour(client, &tour);
         }},
        {"OperatePresetTour", true, [&] { return onvifOperatePresetTour(client, &tour); }},
        {"Stop", false, [&] { return onvifPanTiltStop(client); }},
        {"SetHomePosition", false, [&] { return onvifSetHomePosition(client); }},
        {"SendAuxiliaryCommand", false, [&] { return onvifSendAuxiliaryCommand(client, "Wiper"); }},
        {"CreatePresetTour", false, [&] { return onvifCreatePresetTour(client); }},
        {"RemovePresetTour", false, [&] { return onvifRemovePresetTour(client, &tour); }},
        {"OperateTrack", false, [&] { return onvifOperateTrack(client, &preset); }},
    };
    // Two rows traced: "+-" with ioCount 1 picks the second profile, finds no PTZ there and falls
    // back to P1. "--+" with ioCount 1 picks P2 for the selected requests and P1 for the others,
    // and as neither has PTZ, both end at P3.
    struct Case {
        const char *profiles; // PTZ configuration per profile
        int ioCount;
        const char *selected; // token of the selected-profile requests
        const char *first;    // token of the first-profile requests
    } cases[] = {
        {"++", 0, "P1", "P1"},
        {"++", 1, "P2", "P1"},
        {"+-", 1, "P1", "P1"}, // PTZ kept on the first profile only
        {"-+", 0, "P2", "P2"},
        {"-+", 1, "P2", "P2"},
        {"--+", 1, "P3", "P3"},
        {"+", 1, "P1", "P1"},  // no second profile
        {"-", 1, "P1", "P1"},
        {"--", 1, "P2", "P1"}, // no profile reports PTZ: the rule alone
        {"--", 0, "P1", "P1"},
    };
    for (const Case &c : cases) {
        camera.setAnswer("GetProfiles", profilesAnswer(c.profiles));
        // The profiles are read through the real request, so the choice works on what the parser
        // stored. ioCount is set afterwards, so the value of the case is the one in force when the
        // requests go out.
        ASSERT_EQ(onvifGetProfiles(client), 0);
        client->ioCount = c.ioCount;
        for (const Request &r : requests) {
            // A failed send must end the test here, since token would otherwise read the body that
            // the case before left for this operation.
            ASSERT_EQ(r.send(), 0) << r.operation;
            EXPECT_EQ(token(r.operation), r.selected ? c.selected : c.first)
                << r.operation << " profiles " << c.profiles << " ioCount " << c.ioCount;
        }
    }
}

// The service check comes before the argument check. Several calls here also pass a null pointer
// or mode 7, and still have to return -2; with the service present, a missing speed or command
// gives -1. A caller can therefore take -2 as "this camera has no PTZ" whatever it passed.
TEST_F(OnvifPtzTest, WithoutPtzServiceEveryRequestReturnsMinusTwoWithoutTraffic)
{
    // An empty address is how the record says that a service is missing, so clearing the first
    // character is enough.
    client->ptzXaddr[0] = '\0';
    OnvifPreset preset = {1, "1", "1"};
    OnvifPresetTour tour = {};
    PtzSpeed speed = {0.1f, 0.1f};
    std::function<int()> requests[] = {
        [&] { return onvifContinuousMove(client, &speed, 0); },
        [&] { return onvifContinuousMove(client, nullptr, 7); },
        [&] { return onvifPanTiltMove(client, &speed); },
        [&] { return onvifZoomMove(client, &speed); },
        [&] { return onvifPtzStop(client, 0); },
        [&] { return onvifPanTiltStop(client); },
        [&] { return onvifZoomStop(client); },
        [&] { return onvifPtzStopAll(client); },
        [&] { return onvifGetNodes(client); },
        [&] { return onvifGetPresets(client); },
        [&] { return onvifCreatePreset(client, &preset); },
        [&] { return onvifModifyPreset(client, nullptr); },
        [&] { return onvifGotoPreset(client, &preset); },
        [&] { return onvifRemovePreset(client, &preset); },
        [&] { return onvifSetHomePosition(client); },
        [&] { return onvifGotoHomePosition(client); },
        [&] { return onvifSendAuxiliaryCommand(client, nullptr); },
        [&] { return onvifGetPresetTours(client); },
        [&] { return onvifGetPresetTourOptions(client); },
        [&] { return onvifCreatePresetTour(client); },
        [&] { return onvifModifyPresetTour(client, nullptr); },
        [&] { return onvifOperatePresetTour(client, &tour); },
        [&] { return onvifRemovePresetTour(client, nullptr); },
        [&] { return onvifOperateTrack(client, &preset); },
    };
    for (auto &request : requests)
        EXPECT_EQ(request(), -2);
    EXPECT_TRUE(camera.requests().empty());
}

// Uses the camera's default answer. Limits are kept as minimum and maximum, and for zoom, index 1
// is the maximum.
TEST_F(OnvifPtzTest, GetNodesKeepsTheFirstNodesLimits)
{
    ASSERT_EQ(onvifGetNodes(client), 0);
    const OnvifPtzNodes &nodes = client->ptzNodes;
    EXPECT_EQ(nodes.continuousMovePanTiltX.xMin, -1.0f);
    EXPECT_EQ(nodes.continuousMovePanTiltX.xMax, 1.0f);
    EXPECT_EQ(nodes.continuousMovePanTiltY.yMax, 1.0f);
    EXPECT_EQ(nodes.continuousMoveZoom[1], 1.0f);
    EXPECT_EQ(nodes.maxPresetNumber, 300);
    EXPECT_EQ(nodes.homeSupport, 1);
    EXPECT_EQ(nodes.maxPresetTourNumber, 8);
    EXPECT_EQ(nodes.maxAuxiliaryCommands, 2);
    EXPECT_STREQ(nodes.auxiliaryCommands[0], "Wiper");
    EXPECT_STREQ(nodes.auxiliaryCommands[1], "Light");
}

// The answer has an X range of -8 to 8, a Y range whose minimum equals its maximum, no zoom range
// and ten commands. Ranges must be stored as reported, without being clamped to -1 to 1 or put
// right.
TEST_F(OnvifPtzTest, GetNodesWithManyCommandsOddRangesOrNoNode)
{
    std::string answer = "<tptz:GetNodesResponse><tptz:PTZNode token=\"n\"><tt:SupportedPTZSpaces>"
                         "<tt:ContinuousPanTiltVelocitySpace><tt:URI>u</tt:URI><tt:XRange><tt:Min>-8</tt:Min>"
                         "<tt:Max>8</tt:Max></tt:XRange><tt:YRange><tt:Min>-1</tt:Min><tt:Max>-1</tt:Max>"
                         "</tt:YRange></tt:ContinuousPanTiltVelocitySpace></tt:SupportedPTZSpaces>"
                         "<tt:MaximumNumberOfPresets>255</tt:MaximumNumberOfPresets>"
                         "<tt:HomeSupported>false</tt:HomeSupported>";
    for (int i = 0; i < 10; i++)
        answer += "<tt:AuxiliaryCommands>" + std::string(i == 0 ? 80 : 3, char('a' + i)) + "</tt:AuxiliaryCommands>";
    camera.setAnswer("GetNodes", answer + "</tptz:PTZNode></tptz:GetNodesResponse>");
    ASSERT_EQ(onvifGetNodes(client), 0);
    const OnvifPtzNodes &nodes = client->ptzNodes;
    EXPECT_EQ(nodes.maxAuxiliaryCommands, 10);
    // 63 of the 80 letters are kept, which leaves room for the terminator.
    EXPECT_EQ(std::string(nodes.auxiliaryCommands[0]), std::string(63, 'a'));
    EXPECT_STREQ(nodes.auxiliaryCommands[7], "hhh");
    EXPECT_EQ(nodes.continuousMovePanTiltX.xMax, 8.0f);
    EXPECT_EQ(nodes.continuousMovePanTiltY.yMax, -1.0f);
    // The answer has no zoom range, so the limit reads 0 and not a default of 1.
    EXPECT_EQ(nodes.continuousMoveZoom[1], 0.0f);
    EXPECT_EQ(nodes.homeSupport, 0);

    // The copy serves both checks below. An answer without a node counts as success and a fault
    // returns its error code, but in both cases the limits already in the record must stay
    // untouched.
    OnvifPtzNodes before = client->ptzNodes;
    camera.setAnswer("GetNodes", "<tptz:GetNodesResponse/>");
    EXPECT_EQ(onvifGetNodes(client), 0);
    EXPECT_EQ(memcmp(&before, &client->ptzNodes, sizeof before), 0);
    camera.setFault("GetNodes", "Sender", "no PTZ here");
    EXPECT_EQ(onvifGetNodes(client), 1);
    EXPECT_EQ(memcmp(&before, &client->ptzNodes, sizeof before), 0);
}

TEST_F(OnvifPtzTest, PresetsReplaceTheOldListAndAreCapped)
{
    // The first request fills the list with two named presets. The second answer can then show
    // whether any of their text survives in the reused entries.
    ASSERT_EQ(onvifGetPresets(client), 0);
    EXPECT_EQ(client->presetCount, 2);
    EXPECT_STREQ(client->presets[1].name, "preset2");
    EXPECT_STREQ(client->presets[1].token, "2");

    // This preset has no token attribute and a name of 40 letters. It lands in entry 0, which held
    // a token from the first list.
    std::string answer = "<tptz:GetPresetsResponse><tptz:Preset><tt:Name>" + std::string(40, 'x') +
                         "</tt:Name></tptz:Preset>";
    // With the preset above, this makes 600 entries, and the list must stop at 512. As the index
    // matches the number in the token, the last one kept is entry 511 with "t511".
    for (int i = 1; i < 600; i++)
        answer += "<tptz:Preset token=\"t" + std::to_string(i) + "\"/>";
    camera.setAnswer("GetPresets", answer + "</tptz:GetPresetsResponse>");
    ASSERT_EQ(onvifGetPresets(client), 0);
    EXPECT_EQ(client->presetCount, 512);
    EXPECT_EQ(std::string(client->presets[0].name), std::string(31, 'x'));
    EXPECT_STREQ(client->presets[0].token, "") << "no stale token of the earlier list";
    // Entry 1 was "preset2" before and its new preset has no name, so an empty text shows that the
    // old name was cleared.
    EXPECT_STREQ(client->presets[1].name, "");
    EXPECT_STREQ(client->presets[511].token, "t511");
}

TEST_F(OnvifPtzTest, CreatePresetSendsTheNameAndKeepsTheNewToken)
{
    // The old token must not be sent, because a SetPreset that carries a token changes an existing
    // preset. The token in the answer, "7", then replaces "old" in the caller's preset.
    OnvifPreset preset = {3, "3", "old"};
    ASSERT_EQ(onvifCreatePreset(client, &preset), 0);
    EXPECT_TRUE(has("SetPreset", "<tptz:PresetName>3</tptz:PresetName>"));
    EXPECT_FALSE(has("SetPreset", "PresetToken"));
    EXPECT_STREQ(preset.token, "7");
    EXPECT_EQ(client->presetCount, 0) << "the record's list is refreshed by GetPresets only";

    // An answer without a token is still a success, and the token the caller had must stay as it
    // was.
    camera.setAnswer("SetPreset", "<tptz:SetPresetResponse/>");
    safeCopyField(preset.token, "kept");
    EXPECT_EQ(onvifCreatePreset(client, &preset), 0);
    EXPECT_STREQ(preset.token, "kept");
}

TEST_F(OnvifPtzTest, PresetTokensAreSentBoundedAndNamesNotWhereNotAsked)
{
    OnvifPreset preset = {4, "4", ""};
    // With no terminator in the field, a plain string copy would run on into whatever follows it.
    // The requests must send 31 characters and stop.
    memset(preset.token, 'k', sizeof preset.token); // not terminated
    // Modify uses the same SetPreset operation as create but with the opposite content: the token
    // is sent and the name is left out.
    ASSERT_EQ(onvifModifyPreset(client, &preset), 0);
    EXPECT_EQ(token("SetPreset", "PresetToken"), std::string(31, 'k'));
    EXPECT_FALSE(has("SetPreset", "PresetName"));
    ASSERT_EQ(onvifGotoPreset(client, &preset), 0);
    EXPECT_EQ(token("GotoPreset", "PresetToken"), std::string(31, 'k'));
    EXPECT_FALSE(has("GotoPreset", "Speed"));
    ASSERT_EQ(onvifRemovePreset(client, &preset), 0);
    EXPECT_EQ(token("RemovePreset", "PresetToken"), std::string(31, 'k'));
    ASSERT_EQ(onvifGotoHomePosition(client), 0);
    EXPECT_FALSE(has("GotoHomePosition", "Speed"));
    // Here the caller's text is well terminated but too long: of 100 characters, 63 are sent.
    std::string command(100, 'c');
    ASSERT_EQ(onvifSendAuxiliaryCommand(client, command.c_str()), 0);
    EXPECT_EQ(token("SendAuxiliaryCommand", "AuxiliaryData"), std::string(63, 'c'));
}

TEST_F(OnvifPtzTest, FaultsAreReturnedAndLogNamedAfterTheCall)
{
    camera.setFault("GotoPreset", "Receiver", "busy");
    OnvifPreset preset = {1, "1", "1"};
    int result = 0;
    // The result leaves through the captured variable because capturedLog returns the log text. A
    // Receiver fault gives 2, where the Sender fault in the GetNodes test gives 1.
    std::string log = capturedLog([&] { result = onvifGotoPreset(client, &preset); });
    EXPECT_EQ(result, 2);
    EXPECT_NE(log.find("soap_call___tptz__GotoPreset error no=2 SOAP-ENV:Receiver busy"), std::string::npos) << log;
}

} // namespace
