// Keyboard commands reach a stand-in ONVIF camera as the requests they should be.
#include "onvif.h"
#include "onvif_camera.h"
#include "test_deadline.h"
#include "test_root.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <vector>

namespace {

// Joins an Onvif object to the camera double on loopback without opening a stream. Each test puts
// what a camera would have reported straight into the client record, issues ptzControl or
// imageControl, and judges the command by its result and by the requests the double recorded.
// Every test starts with capabilities and profiles read, limits of -1 to 1, 300 presets and an
// empty request record.
class CameraControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(camera.start());
        SavedDevice device;
        // Zeroed first, so the fields not filled in below are zero and not stack garbage.
        std::memset(&device, 0, sizeof device);
        std::strcpy(device.ip, "127.0.0.1");
        device.port = camera.port();
        std::strcpy(device.username, "admin");
        std::strcpy(device.password, "admin123");
        onvif = std::make_unique<Onvif>(&device, nullptr);
        // What a connection leaves in the record, without the stream.
        onvif->mOvifClient = createOnvifClient();
        ASSERT_EQ(initOnvifStatus(onvif->mOvifClient, onvif.get()), 0);
        client()->authType = ONVIF_AUTH_WSSE_DIGEST;
        ASSERT_EQ(onvifGetCapabilities(client()), 0);
        ASSERT_EQ(onvifGetProfiles(client()), 0);
        // Limits and preset count are written after the two answers are read, so the tests' own
        // values stand whatever those answers put there.
        setLimits(-1.0f, 1.0f, -1.0f, 1.0f);
        client()->ptzNodes.maxPresetNumber = 300;
        // Drops the set-up's own requests; the tests count requests exactly, and several expect
        // none at all.
        camera.clearRequests();
    }

    OnvifClient *client() { return onvif->mOvifClient; }

    // Writes the ranges straight into the client, with no request to the camera, so the next
    // ptzControl works with them. Zoom is put back to -1 to 1 on every call, whatever pan and tilt
    // get.
    void setLimits(float xMin, float xMax, float yMin, float yMax)
    {
        client()->ptzNodes.continuousMovePanTiltX.xMin = xMin;
        client()->ptzNodes.continuousMovePanTiltX.xMax = xMax;
        client()->ptzNodes.continuousMovePanTiltY.yMin = yMin;
        client()->ptzNodes.continuousMovePanTiltY.yMax = yMax;
        client()->ptzNodes.continuousMoveZoom[0] = -1.0f;
        client()->ptzNodes.continuousMoveZoom[1] = 1.0f;
    }

    // The x and y of the last ContinuousMove's PanTilt (or Zoom x).
    std::pair<float, float> lastMove(const char *element = "PanTilt")
    {
        std::string body = camera.lastBody("ContinuousMove");
        std::smatch match;
        // The [^>]* keeps the search inside the element's own tag, so an attribute of a later
        // element is not taken for this one's: PanTilt x="0.5" y="0" gives 0.5 and 0.
        std::regex x(std::string(element) + "[^>]*x=\"([^\"]+)\"");
        std::regex y(std::string(element) + "[^>]*y=\"([^\"]+)\"");
        // -99 is outside every range used here, so a missing attribute fails the comparison
        // instead of passing as 0.
        float fx = std::regex_search(body, match, x) ? std::stof(match[1]) : -99.0f;
        float fy = std::regex_search(body, match, y) ? std::stof(match[1]) : -99.0f;
        return {fx, fy};
    }

    // Members go in reverse order: onvif first, while the camera it talks to still exists, then
    // the camera, then the root.
    TestRoot root;
    OnvifCamera camera;
    std::unique_ptr<Onvif> onvif;
};

// Speeds carry no direction, which comes from the command code. All other fields are zero, so a
// test that needs a preset, tour or pattern number sets it afterwards.
PtzControlParam speeds(float pan, float tilt, float zoom = 0.0f)
{
    PtzControlParam param;
    std::memset(&param, 0, sizeof param);
    param.inputPanSpeed = pan;
    param.inputTiltSpeed = tilt;
    param.inputZoomSpeed = zoom;
    return param;
}

} // namespace

// The command code picks the limit on its side of each axis, and the speed is the share of it to
// send: 0.5 down with yMin -1 gives -0.5, and 1.0 up with yMax 3 gives 3. A speed above 1 stays at
// the limit, so 1.875 up gives 1. With all limits 0 the move is still sent, as 0 and 0.
TEST_F(CameraControl, PanAndTiltSpeedsFollowTheNodeLimits)
{
    // After the code come the two speeds given, the node's limits, and the x and y the camera must
    // receive.
    struct Case {
        int code;
        float pan, tilt;
        float xMin, xMax, yMin, yMax;
        float x, y;
    } cases[] = {
        {ONVIF_CMD_PTZ_UP, 0.0f, 1.875f, -1, 1, -1, 1, 0.0f, 1.0f},
        {ONVIF_CMD_PTZ_DOWN, 0.0f, 0.5f, -1, 1, -1, 1, 0.0f, -0.5f},
        {ONVIF_CMD_PTZ_LEFT, 2.0f, 0.0f, -1, 1, -1, 1, -1.0f, 0.0f},
        {ONVIF_CMD_PTZ_RIGHT, 0.9375f, 0.0f, -1, 1, -1, 1, 0.9375f, 0.0f},
        {ONVIF_CMD_PTZ_RIGHT_UP, 0.5f, 0.25f, -1, 1, -1, 1, 0.5f, 0.25f},
        {ONVIF_CMD_PTZ_LEFT_DOWN, 0.5f, 0.25f, -1, 1, -1, 1, -0.5f, -0.25f},
        {ONVIF_CMD_PTZ_UP, 0.0f, 1.0f, -1, 1, -1, 3, 0.0f, 3.0f}, // the default tilt range of cameras without node limits
        {ONVIF_CMD_PTZ_LEFT_UP, 1.0f, 1.0f, 0, 0, 0, 0, 0.0f, 0.0f},
        // A negative joystick speed is held at the still end as a large one is at the far end.
        {ONVIF_CMD_PTZ_RIGHT, -0.5f, 0.0f, -1, 1, -1, 1, 0.0f, 0.0f},
        {ONVIF_CMD_PTZ_LEFT, -2.0f, 0.0f, -1, 1, -1, 1, 0.0f, 0.0f},
        {ONVIF_CMD_PTZ_RIGHT_DOWN, 0.5f, -0.25f, -1, 1, -1, 1, 0.5f, 0.0f},
    };
    for (const Case &c : cases) {
        setLimits(c.xMin, c.xMax, c.yMin, c.yMax);
        PtzControlParam param = speeds(c.pan, c.tilt);
        // The record is not cleared between rows and lastMove reads the newest ContinuousMove, so
        // a failed command ends the test here; otherwise the row would be compared with the move
        // before it.
        ASSERT_EQ(onvif->ptzControl(c.code, &param), 0) << c.code;
        std::pair<float, float> move = lastMove();
        // This comparison takes -0 and 0 as equal, so a still axis passes whichever sign the
        // scaling leaves on it.
        EXPECT_FLOAT_EQ(move.first, c.x) << c.code << " pan " << c.pan;
        EXPECT_FLOAT_EQ(move.second, c.y) << c.code << " tilt " << c.tilt;
    }
}

TEST_F(CameraControl, ZoomAndStop)
{
    PtzControlParam param = speeds(0, 0, 0.5f);
    ASSERT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_ZOOM_PLUS, &param), 0);
    EXPECT_FLOAT_EQ(lastMove("Zoom").first, 0.5f);
    // Above full speed: 1.5 toward minus is held at the lower limit, -1, and not sent as -1.5.
    param.inputZoomSpeed = 1.5f;
    ASSERT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_ZOOM_MINUS, &param), 0);
    EXPECT_FLOAT_EQ(lastMove("Zoom").first, -1.0f);
    param.inputZoomSpeed = -0.5f;
    ASSERT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_ZOOM_MINUS, &param), 0);
    EXPECT_FLOAT_EQ(lastMove("Zoom").first, 0.0f);
    // A stop needs no speeds, so null parameters are accepted here, unlike for a move.
    ASSERT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_ZOOM_STOP, nullptr), 0);
    EXPECT_EQ(camera.requests("Stop").size(), 1u);

    camera.clearRequests();
    ASSERT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_STOP, nullptr), 0);
    EXPECT_EQ(camera.requests("Stop").size(), 1u);
    // A stop the camera keeps refusing is tried three times.
    camera.setFault("Stop", "Receiver", "busy");
    // Cleared again, so that the stop that succeeded above is not counted among the three tries.
    camera.clearRequests();
    EXPECT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_STOP, nullptr), -1);
    EXPECT_EQ(camera.requests("Stop").size(), 3u);
}

// A refusal is an answer and leads to another try; silence is not, and ends the command after the
// first request. Repeating it would hold the caller for one more time-out each time.
TEST_F(CameraControl, StopThatMetNoAnswerIsNotRepeated)
{
    client()->requestTimeout = 1;
    camera.setSilent(true);
    // Taken just before the command, so only its own wait is measured. With the 1900 ms allowance
    // taken as it is, the bound is 2.9 s, just under the 3 s that three time-outs would need.
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_STOP, nullptr), -1);
    // The one request's 1-s time-out and a moment, not three of them.
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::seconds(1) + testDeadline(std::chrono::milliseconds(1900)));
    // The silent camera still records what it receives, so this counts the tries directly, apart
    // from the timing.
    EXPECT_EQ(camera.requests("Stop").size(), 1u);
    camera.setSilent(false);
}

TEST_F(CameraControl, CommandsThatNeedParametersOrAreUnknownSendNothing)
{
    EXPECT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_UP, nullptr), -1);
    EXPECT_EQ(onvif->ptzControl(0, nullptr), -1);
    EXPECT_EQ(onvif->ptzControl(26, nullptr), -1);
    EXPECT_EQ(onvif->imageControl(29), -1);
    EXPECT_EQ(onvif->imageControl(30), -1);
    // A pan/tilt code handed to imageControl is refused too: the two calls do not take each
    // other's commands.
    EXPECT_EQ(onvif->imageControl(ONVIF_CMD_PTZ_UP), -1);
    // -1 alone could also mean a request that failed; the empty record shows that the commands
    // were turned down before anything was sent.
    EXPECT_TRUE(camera.requests().empty());
}

// The preset number is looked up among the names the camera lists, and the token found there is
// what gets sent: number 3 matches the name 3 and goes out as tok3.
TEST_F(CameraControl, PresetsAreAddressedByTheirNumberAsName)
{
    camera.setAnswer("GetPresets",
                     "<tptz:GetPresetsResponse><tptz:Preset token=\"tok3\"><tt:Name>3</tt:Name></tptz:Preset>"
                     "</tptz:GetPresetsResponse>");
    PtzControlParam param = speeds(0, 0);
    param.inputPresetNum = 3;
    ASSERT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_SET_PRESET, &param), 0);
    ASSERT_EQ(camera.requests("SetPreset").size(), 1u);
    EXPECT_NE(camera.lastBody("SetPreset").find("tok3"), std::string::npos); // modified, not created
    ASSERT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_GOTO_PRESET, &param), 0);
    EXPECT_NE(camera.lastBody("GotoPreset").find("tok3"), std::string::npos);

    camera.clearRequests();
    param.inputPresetNum = 4;
    ASSERT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_SET_PRESET, &param), 0);
    // No listed preset is named 4, so setting it sends the number as the name of a new one.
    EXPECT_NE(camera.lastBody("SetPreset").find(">4<"), std::string::npos) << camera.lastBody("SetPreset");
    camera.clearRequests();
    EXPECT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_GOTO_PRESET, &param), -1); // no camera preset named 4
    // The one request is the lookup; with no match, no GotoPreset follows it.
    EXPECT_EQ(camera.requests().size(), 1u);
    EXPECT_EQ(camera.requests()[0].operation, "GetPresets");

    camera.clearRequests();
    // One above the maximum of 300 from SetUp: refused before even the lookup is sent.
    param.inputPresetNum = 301;
    EXPECT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_GOTO_PRESET, &param), -1);
    EXPECT_TRUE(camera.requests().empty());
}

TEST_F(CameraControl, ToursAreAddressedByTheirNumber)
{
    PtzControlParam param = speeds(0, 0);
    param.inputPresetTour.num = 2;
    param.inputPresetTour.presetNumInTour = 1;
    std::strcpy(param.inputPresetTour.spots[0].presetToken, "5");
    param.inputPresetTour.spots[0].stayTime = 3000;
    ASSERT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_CALL_TOUR, &param), 0);
    // ptzControl writes into the caller's parameters: the tour number comes back as text in
    // tourToken, and the same text goes to the camera.
    EXPECT_STREQ(param.inputPresetTour.tourToken, "2");
    EXPECT_NE(camera.lastBody("OperatePresetTour").find(">2<"), std::string::npos);
    for (int bad : {0, 301}) {
        param.inputPresetTour.num = bad;
        camera.clearRequests();
        EXPECT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_SET_TOUR, &param), -1) << bad;
        EXPECT_TRUE(camera.requests().empty());
    }
}

TEST_F(CameraControl, TourSpotsTakeTheTokensOfThePresetsNamedByTheirNumbers)
{
    // A camera whose preset tokens are not the numbers; its token "3" is the preset named "Gate".
    camera.setAnswer("GetPresets", "<tptz:GetPresetsResponse>"
                                   "<tptz:Preset token=\"PresetToken_1\"><tt:Name>1</tt:Name></tptz:Preset>"
                                   "<tptz:Preset token=\"PresetToken_2\"><tt:Name>2</tt:Name></tptz:Preset>"
                                   "<tptz:Preset token=\"3\"><tt:Name>Gate</tt:Name></tptz:Preset>"
                                   "</tptz:GetPresetsResponse>");
    // One tour each: the preset numbers given as spots, and the tokens the camera must get for
    // them.
    struct Case {
        std::vector<const char *> spots;
        std::vector<std::string> sent; // the spots' tokens in order; empty: the tour is refused
    } cases[] = {
        {{"2", "1"}, {"PresetToken_2", "PresetToken_1"}},
        {{"1", "1", "2"}, {"PresetToken_1", "PresetToken_1", "PresetToken_2"}},
        {{"1", "3"}, {}},    // no preset named 3
        {{"Gate"}, {}},      // a spot names a preset by its number only
        {{"2", ""}, {}},
    };
    for (const Case &c : cases) {
        PtzControlParam param = speeds(0, 0);
        param.inputPresetTour.num = 1;
        // Tells ptzControl how many entries of the spots array belong to the tour.
        param.inputPresetTour.presetNumInTour = int32_t(c.spots.size());
        for (size_t i = 0; i < c.spots.size(); ++i) {
            std::strcpy(param.inputPresetTour.spots[i].presetToken, c.spots[i]);
            param.inputPresetTour.spots[i].stayTime = 3000;
        }
        camera.clearRequests();
        int result = onvif->ptzControl(ONVIF_CMD_PTZ_SET_TOUR, &param);
        std::string spots = ::testing::PrintToString(c.spots);
        if (c.sent.empty()) {
            EXPECT_EQ(result, -1) << spots;
            // Looks at ModifyPresetTour alone, since a refused tour may already have asked the
            // camera for its presets.
            EXPECT_TRUE(camera.requests("ModifyPresetTour").empty()) << spots;
            continue;
        }
        ASSERT_EQ(result, 0) << spots;
        std::string body = camera.lastBody("ModifyPresetTour");
        std::vector<std::string> sent;
        // The namespace prefix is optional and not captured, so group 1 is the token itself.
        std::regex token("<(?:\\w+:)?PresetToken>([^<]*)<");
        for (std::sregex_iterator at(body.begin(), body.end(), token), end; at != end; ++at)
            sent.push_back((*at)[1]);
        // Compares the whole list, so order and repeats count: spots 1, 1, 2 must arrive as three
        // tokens, not two.
        EXPECT_EQ(sent, c.sent) << body;
    }
}

// Pattern numbers start at 1 and index the reported tokens from 0, so 2 runs patternTokens[1],
// "pattern2". With two patterns, 0, 3 and -1 fall outside and send nothing.
TEST_F(CameraControl, PatternsOnlyWithinWhatTheCameraReported)
{
    client()->patternCount = 2;
    std::strcpy(client()->patternTokens[0], "pattern1");
    std::strcpy(client()->patternTokens[1], "pattern2");
    PtzControlParam param = speeds(0, 0);
    param.inputPatternNum = 2;
    ASSERT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_PATTERN_RUN, &param), 0);
    EXPECT_NE(camera.requests().back().body.find("pattern2"), std::string::npos);
    camera.clearRequests();
    for (int bad : {0, 3, -1}) {
        param.inputPatternNum = bad;
        EXPECT_EQ(onvif->ptzControl(ONVIF_CMD_PTZ_PATTERN_RUN, &param), -1) << bad;
    }
    EXPECT_TRUE(camera.requests().empty());
}

// Plus steps toward the second end of the range and minus toward the first, even when the range
// runs downward: from 5 in 10..0, plus gives 4 and minus 6. A step past the end is held there, so
// plus from 10 in 0..10 sends 10.
TEST_F(CameraControl, IrisStepsTowardEitherEndOfTheRange)
{
    struct Case {
        float min, max, current;
        int code;
        float sent;
    } cases[] = {
        {0, 10, 10, ONVIF_CMD_IMAGE_IRIS_PLUS, 10}, {0, 10, 10, ONVIF_CMD_IMAGE_IRIS_MINUS, 9},
        {10, 0, 5, ONVIF_CMD_IMAGE_IRIS_PLUS, 4},   {10, 0, 5, ONVIF_CMD_IMAGE_IRIS_MINUS, 6},
    };
    for (const Case &c : cases) {
        client()->imagingOptions.exposureOptions.irisRange[0] = c.min;
        client()->imagingOptions.exposureOptions.irisRange[1] = c.max;
        // The step starts from the iris the camera reports at that moment, so each row supplies
        // its own current value through this answer.
        camera.setAnswer("GetImagingSettings", "<timg:GetImagingSettingsResponse><timg:ImagingSettings><tt:Exposure>"
                                               "<tt:Mode>MANUAL</tt:Mode><tt:Iris>" +
                                                   std::to_string(c.current) +
                                                   "</tt:Iris></tt:Exposure></timg:ImagingSettings>"
                                                   "</timg:GetImagingSettingsResponse>");
        ASSERT_EQ(onvif->imageControl(c.code), 0);
        std::string body = camera.lastBody("SetImagingSettings");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(body, match, std::regex("Iris>([^<]+)<"))) << body;
        EXPECT_FLOAT_EQ(std::stof(match[1]), c.sent) << c.min << ".." << c.max << " from " << c.current;
        // The client's own copy must follow what was sent, not stay at the value read before the
        // step.
        EXPECT_FLOAT_EQ(client()->imagingSettings.exposure.iris, c.sent);
    }
    // A range whose ends are equal leaves no room to step, so the command fails and no setting is
    // sent.
    client()->imagingOptions.exposureOptions.irisRange[0] = 3;
    client()->imagingOptions.exposureOptions.irisRange[1] = 3;
    camera.clearRequests();
    EXPECT_EQ(onvif->imageControl(ONVIF_CMD_IMAGE_IRIS_PLUS), -1);
    EXPECT_TRUE(camera.requests("SetImagingSettings").empty());
}

TEST_F(CameraControl, FocusMovesAtTheEndsOfItsSpeedRange)
{
    // A range other than -1 to 1 shows that the speed sent comes from the client's record and is
    // not a fixed value.
    client()->focusMoveSpeedRange[0] = -7.0f;
    client()->focusMoveSpeedRange[1] = 7.0f;
    ASSERT_EQ(onvif->imageControl(ONVIF_CMD_IMAGE_FOCUS_PLUS), 0);
    EXPECT_NE(camera.lastBody("Move").find("7"), std::string::npos) << camera.lastBody("Move");
    ASSERT_EQ(onvif->imageControl(ONVIF_CMD_IMAGE_FOCUS_STOP), 0);
    EXPECT_EQ(camera.requests("Stop").size(), 1u);
}
