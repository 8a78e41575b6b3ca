// Imaging requests: readers, focus moves, and setters that send one setting.
#include <cstring>
#include <functional>

#include "onvif_test_fixture.h"

namespace {

// Starts each test with service addresses and two profiles already in the client record, so an
// imaging call can be made without fetching either first. Tests then take an address away or
// replace a camera answer to reach the other paths. Requests are judged by what the fake camera
// recorded, readers by what they left in the client record.
class OnvifImagingTest : public OnvifClientTest {
protected:
    // The base set-up comes first because the two fill calls work on the fixture it prepares.
    void SetUp() override
    {
        OnvifClientTest::SetUp();
        fillAddresses();
        fillProfiles(2);
    }
    // The ImagingSettings element of the last SetImagingSettings.
    std::string sentSettings()
    {
        // This takes the latest recorded body, so a caller must first know that its own request
        // went out; otherwise it would be judging an earlier one.
        std::string body = camera.lastBody("SetImagingSettings");
        size_t start = body.find("<timg:ImagingSettings>");
        size_t end = body.find("</timg:ImagingSettings>");
        // If either tag is missing, the whole body is returned behind a marker. The comparison in
        // the test then fails and prints what was really sent. The tags are matched as exact text,
        // so an opening tag with attributes counts as missing too.
        if (start == std::string::npos || end == std::string::npos)
            return "(none) " + body;
        // Moving past the opening tag leaves the inner XML alone, and end - start is then its
        // length.
        start += strlen("<timg:ImagingSettings>");
        return body.substr(start, end - start);
    }
};

// Compares the whole content of ImagingSettings, not a fragment, so a setter that also sends a
// neighbouring setting fails. Setters of one group share a struct whose members differ in value,
// which shows up a setter that reads the wrong member.
TEST_F(OnvifImagingTest, EachSetterSendsExactlyItsSetting)
{
    OnvifBacklightCompensation backlight = {1, 0.5f};
    // After the mode come exposure time, gain and iris. The three setters must pick out 200, 12
    // and 3 respectively, each together with the mode, where 1 is sent as MANUAL.
    OnvifExposure exposureValue = {1, 200.0f, 12.0f, 3.0f};
    // Mode 0 is sent as OFF, yet the level setter is still expected to send 40: the level goes out
    // whatever the mode is.
    OnvifWideDynamic wide = {0, 40.0f};
    OnvifWhiteBalance balance = {1, 120.0f, 80.0f};
    OnvifFocusParam focus = {1, 0.5f};
    // Brightness, saturation, contrast and sharpness all send this value, so the element name is
    // what tells their requests apart. 55.0f must appear as "55", without a decimal part.
    float value = 55.0f;
    struct Case {
        const char *name;
        // The lambdas capture by reference, so the structs above have to outlive the table and
        // must be declared before it.
        std::function<int()> send;
        const char *settings;
    } cases[] = {
        {"focus mode", [&] { return onvifSetFocusMoveMode(client, &focus); },
         "<tt:Focus><tt:AutoFocusMode>MANUAL</tt:AutoFocusMode></tt:Focus>"},
        {"backlight mode", [&] { return onvifSetBacklightCompensationMode(client, &backlight); },
         "<tt:BacklightCompensation><tt:Mode>ON</tt:Mode></tt:BacklightCompensation>"},
        {"backlight", [&] { return onvifSetBacklightCompensation(client, &backlight); },
         "<tt:BacklightCompensation><tt:Mode>ON</tt:Mode><tt:Level>0.5</tt:Level></tt:BacklightCompensation>"},
        {"brightness", [&] { return onvifSetBrightness(client, &value); }, "<tt:Brightness>55</tt:Brightness>"},
        {"saturation", [&] { return onvifSetColorSaturation(client, &value); },
         "<tt:ColorSaturation>55</tt:ColorSaturation>"},
        {"contrast", [&] { return onvifSetContrast(client, &value); }, "<tt:Contrast>55</tt:Contrast>"},
        {"exposure mode", [&] { return onvifSetExposureMode(client, &exposureValue); },
         "<tt:Exposure><tt:Mode>MANUAL</tt:Mode></tt:Exposure>"},
        {"exposure time", [&] { return onvifSetExposureTime(client, &exposureValue); },
         "<tt:Exposure><tt:Mode>MANUAL</tt:Mode><tt:ExposureTime>200</tt:ExposureTime></tt:Exposure>"},
        {"gain", [&] { return onvifSetGain(client, &exposureValue); },
         "<tt:Exposure><tt:Mode>MANUAL</tt:Mode><tt:Gain>12</tt:Gain></tt:Exposure>"},
        {"iris", [&] { return onvifSetIris(client, &exposureValue); },
         "<tt:Exposure><tt:Mode>MANUAL</tt:Mode><tt:Iris>3</tt:Iris></tt:Exposure>"},
        {"sharpness", [&] { return onvifSetSharpness(client, &value); }, "<tt:Sharpness>55</tt:Sharpness>"},
        {"wide dynamic mode", [&] { return onvifSetWideDynamicMode(client, &wide); },
         "<tt:WideDynamicRange><tt:Mode>OFF</tt:Mode></tt:WideDynamicRange>"},
        {"wide dynamic", [&] { return onvifSetWideDynamic(client, &wide); },
         "<tt:WideDynamicRange><tt:Mode>OFF</tt:Mode><tt:Level>40</tt:Level></tt:WideDynamicRange>"},
        {"white balance mode", [&] { return onvifSetWhiteBalancMode(client, &balance); },
         "<tt:WhiteBalance><tt:Mode>MANUAL</tt:Mode></tt:WhiteBalance>"},
        {"cr gain", [&] { return onvifSetCrGain(client, &balance); },
         "<tt:WhiteBalance><tt:Mode>MANUAL</tt:Mode><tt:CrGain>120</tt:CrGain></tt:WhiteBalance>"},
        {"cb gain", [&] { return onvifSetCbGain(client, &balance); },
         "<tt:WhiteBalance><tt:Mode>MANUAL</tt:Mode><tt:CbGain>80</tt:CbGain></tt:WhiteBalance>"},
    };
    for (const Case &c : cases) {
        // A failed call has to end the test here, since the checks below read the last recorded
        // request and would otherwise see that of the previous case.
        ASSERT_EQ(c.send(), 0) << c.name;
        EXPECT_EQ(sentSettings(), c.settings) << c.name;
        auto request = camera.requests("SetImagingSettings").back();
        EXPECT_EQ(request.path, "/onvif/imaging") << c.name;
        EXPECT_EQ(request.action, "http://www.onvif.org/ver20/imaging/wsdl/SetImagingSettings");
        // The setting applies to one video source, so its token has to travel with every setter's
        // request.
        EXPECT_NE(request.body.find("<timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>"), std::string::npos);
        // ForcePersistence is an optional element of the operation; the setters are expected to
        // leave it out altogether.
        EXPECT_EQ(request.body.find("ForcePersistence"), std::string::npos);
    }
    // The iris setter has sent 3 by now, but the client record still holds 0. Code that wants the
    // new value in the record has to read the settings back from the camera.
    EXPECT_EQ(client->imagingSettings.exposure.iris, 0.0f) << "setters keep nothing";
}

// The two Pro calls send the same imaging operations as their plain counterparts but to the device
// service address. They must therefore work with no imaging address and fail with -2 once the
// device address is gone.
TEST_F(OnvifImagingTest, DeviceVariantsUseTheDeviceAddress)
{
    // An empty string means the camera has no such service. Clearing it here proves that the Pro
    // calls don't depend on the imaging address.
    client->imagingXaddr[0] = '\0';
    // A negative fraction checks that both sign and decimals reach the XML: -2.5f has to be
    // written as "-2.5".
    OnvifExposure exposureValue = {1, 0.0f, 0.0f, -2.5f};
    ASSERT_EQ(onvifSetIrisPro(client, &exposureValue), 0);
    EXPECT_EQ(camera.requests("SetImagingSettings").back().path, "/onvif/device_service");
    EXPECT_EQ(sentSettings(), "<tt:Exposure><tt:Mode>MANUAL</tt:Mode><tt:Iris>-2.5</tt:Iris></tt:Exposure>");
    ASSERT_EQ(onvifGetImagingSettingsPro(client), 0);
    EXPECT_EQ(camera.requests("GetImagingSettings").back().path, "/onvif/device_service");
    client->deviceXaddr[0] = '\0';
    EXPECT_EQ(onvifSetIrisPro(client, &exposureValue), -2);
    EXPECT_EQ(onvifGetImagingSettingsPro(client), -2);
}

// Pins the two refusal codes and their order: -1 for a null argument, -2 for a missing service
// address. When both apply, -2 wins, so the address is checked before the argument.
TEST_F(OnvifImagingTest, WithoutImagingServiceOrArgumentNothingIsSent)
{
    OnvifFocusParam focus = {0, 0.1f};
    float value = 1.0f;
    // The imaging address is still set at this point, so the null argument is the one reason left
    // to refuse.
    EXPECT_EQ(onvifSetIris(client, nullptr), -1);
    EXPECT_EQ(onvifFocusMove(client, nullptr), -1);
    EXPECT_EQ(onvifSetBrightness(client, nullptr), -1);
    client->imagingXaddr[0] = '\0';
    // Three of these calls also pass nullptr. They gave or would give -1 with an address present,
    // but here must return -2 like the rest.
    std::function<int()> requests[] = {
        [&] { return onvifGetFocusMoveOption(client); },   [&] { return onvifGetImagingOptions(client); },
        [&] { return onvifGetImagingSettings(client); },   [&] { return onvifSetFocusMoveMode(client, &focus); },
        [&] { return onvifFocusMove(client, nullptr); },   [&] { return onvifFocusMoveStop(client); },
        [&] { return onvifSetBrightness(client, &value); }, [&] { return onvifSetIris(client, nullptr); },
        [&] { return onvifSetCbGain(client, nullptr); },
    };
    for (auto &request : requests)
        EXPECT_EQ(request(), -2);
    // This covers the earlier -1 calls as well: neither kind of refusal may reach the camera.
    EXPECT_TRUE(camera.requests().empty());
}

TEST_F(OnvifImagingTest, FocusMoveAndStop)
{
    // The sign of the speed gives the direction, so -0.5 must arrive unchanged and not be clamped
    // to zero or made positive.
    OnvifFocusParam focus = {0, -0.5f};
    ASSERT_EQ(onvifFocusMove(client, &focus), 0);
    std::string body = camera.lastBody("Move");
    EXPECT_NE(body.find("<timg:Focus><tt:Continuous><tt:Speed>-0.5</tt:Speed></tt:Continuous></timg:Focus>"),
              std::string::npos)
        << body;
    // The ONVIF focus element can also carry an absolute move; a continuous one must not bring it
    // along.
    EXPECT_EQ(body.find("Absolute"), std::string::npos);
    ASSERT_EQ(onvifFocusMoveStop(client), 0);
    // Requests are looked up by their Body element, which is Stop here, while the SOAP action
    // checked next ends in FocusStop. The two names differ, so neither can be derived from the
    // other.
    auto stop = camera.requests("Stop").back();
    EXPECT_EQ(stop.action, "http://www.onvif.org/ver20/imaging/wsdl/FocusStop");
    EXPECT_NE(stop.body.find("<timg:Stop><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken></timg:Stop>"),
              std::string::npos)
        << stop.body;
}

// Reads the fake camera's standard answers and checks that each value lands in its own member of
// the client record. Ranges are stored as minimum at index 0 and maximum at index 1.
TEST_F(OnvifImagingTest, ReadersKeepTheAnswer)
{
    ASSERT_EQ(onvifGetFocusMoveOption(client), 0);
    // Both ends are checked because a focus speed range runs through zero, here from -7 to 7, and
    // a lost sign would turn it into a single point.
    EXPECT_EQ(client->focusMoveSpeedRange[0], -7.0f);
    EXPECT_EQ(client->focusMoveSpeedRange[1], 7.0f);

    ASSERT_EQ(onvifGetImagingOptions(client), 0);
    const OnvifImagingOptions &options = client->imagingOptions;
    EXPECT_EQ(options.backlightCompensationOptions.mode, 0);
    EXPECT_EQ(options.backlightCompensationOptions.range[1], 100.0f);
    EXPECT_EQ(options.exposureOptions.mode, 0);
    EXPECT_EQ(options.exposureOptions.irisRange[0], -22.0f);
    EXPECT_EQ(options.exposureOptions.exposureTimeRange[1], 40000.0f);
    EXPECT_EQ(options.whiteBalanceOptions.crGainRange[1], 255.0f);
    // The two gain ranges end at different values, 255 for Cr and 100 for Cb, so swapping them
    // would be noticed.
    EXPECT_EQ(options.whiteBalanceOptions.cbGainRange[1], 100.0f);
    EXPECT_EQ(options.sharpnessRange[1], 100.0f);

    ASSERT_EQ(onvifGetImagingSettings(client), 0);
    const OnvifImagingSettings &settings = client->imagingSettings;
    EXPECT_EQ(settings.backlightCompensation.mode, 1);
    EXPECT_EQ(settings.backlightCompensation.level, 0.5f);
    EXPECT_EQ(settings.brightness, 50.0f);
    EXPECT_EQ(settings.exposure.mode, 1);
    // The reader overwrites the record with the camera's own iris, negative value included,
    // whereas the setters leave this member alone.
    EXPECT_EQ(settings.exposure.iris, -3.0f);
    EXPECT_EQ(settings.focus.mode, 1);
    EXPECT_EQ(settings.wideDynamic.level, 60.0f);
    EXPECT_EQ(settings.whiteBalanc.crGain, 120.0f);
    EXPECT_EQ(settings.whiteBalanc.cbGain, 80.0f);
}

// Shows that a reader merges an answer into the client record: elements the camera sends replace
// their members, absent or empty ones leave the old values. A caller can't tell from the record
// alone which values are fresh.
TEST_F(OnvifImagingTest, AbsentPartsKeepTheirValues)
{
    // This first read fills the record with non-zero values. Without it, a kept value and a
    // cleared one would both be zero.
    ASSERT_EQ(onvifGetImagingSettings(client), 0);
    camera.setAnswer("GetImagingSettings",
                     "<timg:GetImagingSettingsResponse><timg:ImagingSettings><tt:BacklightCompensation>"
                     "<tt:Mode>OFF</tt:Mode></tt:BacklightCompensation></timg:ImagingSettings>"
                     "</timg:GetImagingSettingsResponse>");
    ASSERT_EQ(onvifGetImagingSettings(client), 0);
    EXPECT_EQ(client->imagingSettings.backlightCompensation.mode, 0);
    // The second answer carried a mode but no level. The mode went from 1 to 0 while the level
    // stays at the 0.5 of the first read, as does the brightness below.
    EXPECT_EQ(client->imagingSettings.backlightCompensation.level, 0.5f);
    EXPECT_EQ(client->imagingSettings.brightness, 50.0f);

    camera.setAnswer("GetOptions", "<timg:GetOptionsResponse><timg:ImagingOptions><tt:Exposure><tt:Mode>MANUAL"
                                   "</tt:Mode><tt:Mode>AUTO</tt:Mode></tt:Exposure><tt:WhiteBalance>"
                                   "</tt:WhiteBalance></timg:ImagingOptions></timg:GetOptionsResponse>");
    // Set to 1 beforehand so that a reader which resets the mode to 0 on an empty list is caught.
    client->imagingOptions.whiteBalanceOptions.mode = 1;
    ASSERT_EQ(onvifGetImagingOptions(client), 0);
    // The list offers MANUAL before AUTO and yields 1, the same number the exposure setters send
    // as MANUAL.
    EXPECT_EQ(client->imagingOptions.exposureOptions.mode, 1);
    EXPECT_EQ(client->imagingOptions.whiteBalanceOptions.mode, 1) << "an empty mode list keeps the mode";

    camera.setAnswer("GetImagingSettings", "<timg:GetImagingSettingsResponse><timg:ImagingSettings>"
                                           "<tt:Brightness>bright</tt:Brightness></timg:ImagingSettings>"
                                           "</timg:GetImagingSettingsResponse>");
    // Text where a number belongs makes the whole call fail. The test asks for a non-zero result
    // without fixing the code, and the old brightness has to survive.
    EXPECT_NE(onvifGetImagingSettings(client), 0);
    EXPECT_EQ(client->imagingSettings.brightness, 50.0f);
}

} // namespace
