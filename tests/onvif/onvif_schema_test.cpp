// Every request body the client sends, checked against the ONVIF schemas; and
// the check itself refuses a body that leaves out a required element.
#include <cstring>
#include <functional>

#include "onvif_schema_check.h"
#include "onvif_test_fixture.h"

namespace {

// Adds to the base fixture the state the requests need before their bodies can be checked: service
// addresses, the profiles the camera reports, and a first preset tour token. Each test sends
// through the client and validates what the camera received, so it is the body as it arrived that
// is checked.
class OnvifSchemaTest : public OnvifClientTest {
protected:
    // Runs once before the first test of the suite, since the loaded schemas serve each later
    // check. The loader's reason is printed when loading fails.
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(onvif_schema::load(&error)) << error;
    }
    void SetUp() override
    {
        // The base set-up comes first because it starts the camera and creates the client that the
        // next lines use. The addresses must follow before onvifGetProfiles, which needs the media
        // service to talk to.
        OnvifClientTest::SetUp();
        fillAddresses();
        ASSERT_EQ(onvifGetProfiles(client), 0);
        client->ioCount = 1;
        // onvifGetPresetTourOptions returns 0 without sending anything while the first tour's
        // token is empty, so without this line its entry in the table would find no body.
        safeCopyField(client->presetTours[0].tourToken, "tour1");
        // Drops the GetProfiles request made just above, so a test starts with an empty record of
        // requests.
        camera.clearRequests();
    }
    // The body the camera received for the operation on the service path.
    std::string sentBody(const std::string &operation, const std::string &path)
    {
        auto requests = camera.requests(operation);
        // Goes from the newest request to the oldest, so the latest one wins when an operation was
        // sent more than once.
        for (auto r = requests.rbegin(); r != requests.rend(); ++r) {
            if (r->path.find(path) != std::string::npos)
                return r->body;
        }
        return "";
    }
};

// A tour of spots of each kind the client writes.
OnvifPresetTour tourOfThreeSpots()
{
    OnvifPresetTour tour;
    // Clears the whole record, so spots and text fields that are not filled below read as zero and
    // empty.
    memset(&tour, 0, sizeof tour);
    tour.num = 1;
    tour.presetNumInTour = 3;
    safeCopyField(tour.tourToken, "tour1");
    // Stay times are in milliseconds: the three spots get 2000, 4000 and 6000 with the tokens "1",
    // "2" and "3".
    for (int j = 0; j < 3; j++) {
        tour.spots[j].stayTime = 2000 * (j + 1);
        tour.spots[j].speed = 0.5f;
        safeCopyField(tour.spots[j].presetToken, std::to_string(j + 1).c_str());
    }
    return tour;
}

TEST_F(OnvifSchemaTest, EveryRequestBodyIsValidAgainstTheOnvifSchemas)
{
    PtzSpeed speed = {0.5f, -0.5f};
    OnvifPreset preset = {3, "3", "preset3"};
    OnvifPresetTour tour = tourOfThreeSpots();
    OnvifPresetTour emptyTour = tourOfThreeSpots();
    // Only the count changes and the spot data stays in the record. The client writes as many
    // spots as the count says, so this gives the body without any TourSpot element.
    emptyTour.presetNumInTour = 0;
    OnvifFocusParam focus = {1, 0.5f};
    OnvifBacklightCompensation backlight = {1, 0.5f};
    OnvifExposure exposure = {1, 200.0f, 12.0f, 3.0f};
    OnvifWideDynamic wide = {1, 40.0f};
    OnvifWhiteBalance balance = {1, 120.0f, 80.0f};
    float value = 55.0f;
    int32_t profileNumber = 1;
    // onvifSetOsdDisplay takes no argument but the client, so position, font size and text are set
    // in the client record.
    client->osdPosX = 0.25f;
    client->osdPosY = -0.5f;
    client->osdFontSize = 24;
    safeCopyField(client->osdText, "Gate 3");
    // One row for each client call. The name only labels failures; operation and path tell
    // sentBody where to look. The lambdas capture the locals above by reference and are called in
    // the loop below, while those still exist.
    struct Request {
        const char *name;
        const char *operation; // as it arrives
        const char *path;      // the service the client sends it to
        std::function<int()> send;
    } requests[] = {
        {"GetCapabilities", "GetCapabilities", "device", [&] { return onvifGetCapabilities(client); }},
        {"GetDeviceInfomation", "GetDeviceInformation", "device", [&] { return onvifGetDeviceInfomation(client); }},
        {"GetSystemDateAndTime", "GetSystemDateAndTime", "device",
         [&] { return onvifGetSystemDateAndTime(client); }},
        {"GetProfiles", "GetProfiles", "media", [&] { return onvifGetProfiles(client); }},
        {"GetStreamUri", "GetStreamUri", "media", [&] { return onvifGetStreamUri(client, &profileNumber); }},
        {"GetOsdDisplay", "GetOSDs", "media", [&] { return onvifGetOsdDisplay(client); }},
        {"SetOsdDisplay", "SetOSD", "media", [&] { return onvifSetOsdDisplay(client); }},
        {"PanTiltMove", "ContinuousMove", "ptz", [&] { return onvifPanTiltMove(client, &speed); }},
        {"ZoomMove", "ContinuousMove", "ptz", [&] { return onvifZoomMove(client, &speed); }},
        {"PanTiltStop", "Stop", "ptz", [&] { return onvifPanTiltStop(client); }},
        {"ZoomStop", "Stop", "ptz", [&] { return onvifZoomStop(client); }},
        {"PtzStopAll", "Stop", "ptz", [&] { return onvifPtzStopAll(client); }},
        {"GetNodes", "GetNodes", "ptz", [&] { return onvifGetNodes(client); }},
        {"GetPresets", "GetPresets", "ptz", [&] { return onvifGetPresets(client); }},
        {"CreatePreset", "SetPreset", "ptz", [&] { return onvifCreatePreset(client, &preset); }},
        {"ModifyPreset", "SetPreset", "ptz", [&] { return onvifModifyPreset(client, &preset); }},
        {"GotoPreset", "GotoPreset", "ptz", [&] { return onvifGotoPreset(client, &preset); }},
        {"RemovePreset", "RemovePreset", "ptz", [&] { return onvifRemovePreset(client, &preset); }},
        {"SetHomePosition", "SetHomePosition", "ptz", [&] { return onvifSetHomePosition(client); }},
        {"GotoHomePosition", "GotoHomePosition", "ptz", [&] { return onvifGotoHomePosition(client); }},
        {"SendAuxiliaryCommand", "SendAuxiliaryCommand", "ptz",
         [&] { return onvifSendAuxiliaryCommand(client, "tt:Wiper|On"); }},
        {"GetPresetTours", "GetPresetTours", "ptz", [&] { return onvifGetPresetTours(client); }},
        {"GetPresetTourOptions", "GetPresetTourOptions", "ptz", [&] { return onvifGetPresetTourOptions(client); }},
        {"CreatePresetTour", "CreatePresetTour", "ptz", [&] { return onvifCreatePresetTour(client); }},
        {"ModifyPresetTour three spots", "ModifyPresetTour", "ptz", [&] {
             // The rows share one client and run in order, and the GetPresetTours row before this
             // one writes to the same tour table. Setting the token here makes the row independent
             // of what was left there.
             safeCopyField(client->presetTours[0].tourToken, "tour1");
             return onvifModifyPresetTour(client, &tour);
         }},
        {"ModifyPresetTour no spot", "ModifyPresetTour", "ptz", [&] {
             safeCopyField(client->presetTours[0].tourToken, "tour1");
             return onvifModifyPresetTour(client, &emptyTour);
         }},
        {"OperatePresetTour", "OperatePresetTour", "ptz", [&] { return onvifOperatePresetTour(client, &tour); }},
        {"RemovePresetTour", "RemovePresetTour", "ptz", [&] { return onvifRemovePresetTour(client, &tour); }},
        {"GetFocusMoveOption", "GetMoveOptions", "imaging", [&] { return onvifGetFocusMoveOption(client); }},
        {"GetImagingOptions", "GetOptions", "imaging", [&] { return onvifGetImagingOptions(client); }},
        {"GetImagingSettings", "GetImagingSettings", "imaging", [&] { return onvifGetImagingSettings(client); }},
        {"GetImagingSettingsPro", "GetImagingSettings", "device",
         [&] { return onvifGetImagingSettingsPro(client); }},
        {"SetFocusMoveMode", "SetImagingSettings", "imaging", [&] { return onvifSetFocusMoveMode(client, &focus); }},
        {"FocusMove", "Move", "imaging", [&] { return onvifFocusMove(client, &focus); }},
        {"FocusMoveStop", "Stop", "imaging", [&] { return onvifFocusMoveStop(client); }},
        {"SetBacklightCompensationMode", "SetImagingSettings", "imaging",
         [&] { return onvifSetBacklightCompensationMode(client, &backlight); }},
        {"SetBacklightCompensation", "SetImagingSettings", "imaging",
         [&] { return onvifSetBacklightCompensation(client, &backlight); }},
        {"SetBrightness", "SetImagingSettings", "imaging", [&] { return onvifSetBrightness(client, &value); }},
        {"SetColorSaturation", "SetImagingSettings", "imaging",
         [&] { return onvifSetColorSaturation(client, &value); }},
        {"SetContrast", "SetImagingSettings", "imaging", [&] { return onvifSetContrast(client, &value); }},
        {"SetExposureMode", "SetImagingSettings", "imaging", [&] { return onvifSetExposureMode(client, &exposure); }},
        {"SetExposureTime", "SetImagingSettings", "imaging", [&] { return onvifSetExposureTime(client, &exposure); }},
        {"SetGain", "SetImagingSettings", "imaging", [&] { return onvifSetGain(client, &exposure); }},
        {"SetIris", "SetImagingSettings", "imaging", [&] { return onvifSetIris(client, &exposure); }},
        {"SetIrisPro", "SetImagingSettings", "device", [&] { return onvifSetIrisPro(client, &exposure); }},
        {"SetSharpness", "SetImagingSettings", "imaging", [&] { return onvifSetSharpness(client, &value); }},
        {"SetWideDynamicMode", "SetImagingSettings", "imaging", [&] { return onvifSetWideDynamicMode(client, &wide); }},
        {"SetWideDynamic", "SetImagingSettings", "imaging", [&] { return onvifSetWideDynamic(client, &wide); }},
        {"SetWhiteBalancMode", "SetImagingSettings", "imaging",
         [&] { return onvifSetWhiteBalancMode(client, &balance); }},
        {"SetCrGain", "SetImagingSettings", "imaging", [&] { return onvifSetCrGain(client, &balance); }},
        {"SetCbGain", "SetImagingSettings", "imaging", [&] { return onvifSetCbGain(client, &balance); }},
    };
    for (const Request &r : requests) {
        // Several rows share an operation, such as the three that send Stop. Clearing first keeps
        // a row that sends nothing from being judged by the body of the row before it.
        camera.clearRequests();
        ASSERT_EQ(r.send(), 0) << r.name;
        std::string body = sentBody(r.operation, r.path);
        // Catches a call that returns 0 without sending, or that sends to another service. It
        // stops the test, while a schema failure on the next line is only recorded and the
        // remaining rows still run.
        ASSERT_FALSE(body.empty()) << r.name << " sent no " << r.operation << " to " << r.path;
        EXPECT_EQ(onvif_schema::check(body), "") << r.name << "\n" << body;
    }
}

// OperateTrack is no operation of the ONVIF PTZ service, so no schema takes it;
// nothing in the system sends it.
TEST_F(OnvifSchemaTest, OperateTrackIsNoOnvifOperation)
{
    OnvifPreset track = {0, "track-a", ""};
    ASSERT_EQ(onvifOperateTrack(client, &track), 0);
    std::string problem = onvif_schema::check(camera.lastBody("OperateTrack"));
    // Looks for the validator's message about an unknown root element instead of accepting just
    // any failure, so a body refused for some other reason does not pass this test.
    EXPECT_NE(problem.find("No matching global declaration"), std::string::npos) << problem;
}

// Each body as the client sends it passes; with one required element taken out
// it fails.
TEST_F(OnvifSchemaTest, ABodyWithoutARequiredElementFailsTheCheck)
{
    PtzSpeed speed = {0.5f, 0.5f};
    OnvifPreset preset = {3, "3", "preset3"};
    int32_t profileNumber = 1;
    float value = 55.0f;
    struct Case {
        const char *operation;
        std::function<int()> send;
        const char *element; // required, as the client writes it
    } cases[] = {
        {"ContinuousMove", [&] { return onvifPanTiltMove(client, &speed); }, "tptz:ProfileToken"},
        {"ContinuousMove", [&] { return onvifPanTiltMove(client, &speed); }, "tptz:Velocity"},
        {"GotoPreset", [&] { return onvifGotoPreset(client, &preset); }, "tptz:PresetToken"},
        {"Stop", [&] { return onvifPanTiltStop(client); }, "tptz:ProfileToken"},
        {"GetStreamUri", [&] { return onvifGetStreamUri(client, &profileNumber); }, "trt:StreamSetup"},
        {"SetImagingSettings", [&] { return onvifSetBrightness(client, &value); }, "timg:VideoSourceToken"},
    };
    for (const Case &c : cases) {
        // The requests are not cleared between cases. lastBody gives the newest body of the
        // operation, which is the one just sent here.
        ASSERT_EQ(c.send(), 0) << c.operation;
        std::string body = camera.lastBody(c.operation);
        // The untouched body must pass first; only then can the failure at the end be put down to
        // the missing element.
        ASSERT_EQ(onvif_schema::check(body), "") << c.operation;
        // The opening tag is searched without its closing bracket, so an element that carries
        // attributes is found too.
        std::string open = std::string("<") + c.element;
        std::string close = std::string("</") + c.element + ">";
        size_t start = body.find(open);
        // When the opening tag is missing, start is npos and this search gives npos as well, so
        // the one assertion below covers both tags.
        size_t end = body.find(close, start);
        ASSERT_NE(end, std::string::npos) << c.element << " in " << body;
        // Removes the element with its content and both tags. For
        // <tptz:ProfileToken>Profile_1</tptz:ProfileToken>, end lies 28 characters after start and
        // the closing tag has 20, so 48 characters go.
        body.erase(start, end + close.size() - start);
        EXPECT_NE(onvif_schema::check(body), "") << c.operation << " without " << c.element << "\n" << body;
    }
}

// And with a value its type does not allow.
TEST_F(OnvifSchemaTest, ABodyWithAValueOutsideItsTypeFailsTheCheck)
{
    // 0.5 has an exact binary form and is written as "0.5", which the text search for x="0.5"
    // depends on.
    PtzSpeed speed = {0.5f, 0.5f};
    // The search texts include the markup around the value, so the replacement hits that element
    // or attribute and not the same characters elsewhere. The document stays well-formed, and just
    // the value breaks its type: a category outside the list, and a word where a number belongs.
    struct Case {
        const char *operation;
        std::function<int()> send;
        const char *sent;
        const char *changed;
    } cases[] = {
        {"GetCapabilities", [&] { return onvifGetCapabilities(client); }, "<tds:Category>All<",
         "<tds:Category>Everything<"},
        {"ContinuousMove", [&] { return onvifPanTiltMove(client, &speed); }, "x=\"0.5\"", "x=\"fast\""},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(c.send(), 0) << c.operation;
        std::string body = camera.lastBody(c.operation);
        size_t at = body.find(c.sent);
        // Without this assertion a change in how the client writes the value would leave nothing
        // to replace.
        ASSERT_NE(at, std::string::npos) << c.sent << " in " << body;
        // Only the first occurrence is replaced, and the new text may be longer than the old.
        body.replace(at, strlen(c.sent), c.changed);
        EXPECT_NE(onvif_schema::check(body), "") << c.operation << "\n" << body;
    }
}

} // namespace
