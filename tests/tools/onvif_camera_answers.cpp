// The stand-in camera's canned answers: what a small PTZ dome answers, with its
// service addresses on the camera's own host and port.
#include "onvif_camera.h"

// Builds the SOAP Body content for each operation from its local name, the camera's host and its
// port. Both functions are static and read no camera state, so equal arguments give equal text and
// a Set or Create request changes nothing that a later Get reports. Operations with a telling
// answer are matched one by one, then a table supplies empty response elements, and a name found
// in neither gives an empty string. The fragments use prefixes such as tds, trt, tptz, timg and tt
// without declaring them, so the enclosing envelope must bind each one.
std::string OnvifCamera::streamUriAnswer(const std::string &uri)
{
    // The URI goes into the element text as it stands, so a caller must pass it XML-escaped: a
    // query string with "&" has to arrive as "&amp;" or the answer is not well-formed.
    return "<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>" + uri +
           "</tt:Uri><tt:InvalidAfterConnect>false</tt:InvalidAfterConnect>"
           "<tt:InvalidAfterReboot>false</tt:InvalidAfterReboot><tt:Timeout>PT60S</tt:Timeout>"
           "</trt:MediaUri></trt:GetStreamUriResponse>";
}

// A chain of exact, case-sensitive comparisons in which the first match returns. Only the local
// name counts, not the service or namespace the request came from, so two services that share an
// operation name get the same answer. Host and port matter only to GetCapabilities and
// GetStreamUri; the other answers are constant.
std::string OnvifCamera::defaultAnswer(const std::string &operation, const std::string &host, int port)
{
    const std::string base = "http://" + host + ":" + std::to_string(port) + "/onvif/";
    // A client takes its further service addresses from here, so pointing them at this host and
    // port keeps the later media, PTZ, imaging and event requests on the same camera.
    if (operation == "GetCapabilities")
        return "<tds:GetCapabilitiesResponse><tds:Capabilities>"
               "<tt:Device><tt:XAddr>" + base + "device_service</tt:XAddr></tt:Device>"
               "<tt:Events><tt:XAddr>" + base + "events</tt:XAddr></tt:Events>"
               "<tt:Imaging><tt:XAddr>" + base + "imaging</tt:XAddr></tt:Imaging>"
               "<tt:Media><tt:XAddr>" + base + "media</tt:XAddr></tt:Media>"
               "<tt:PTZ><tt:XAddr>" + base + "ptz</tt:XAddr></tt:PTZ>"
               "</tds:Capabilities></tds:GetCapabilitiesResponse>";
    if (operation == "GetDeviceInformation")
        return "<tds:GetDeviceInformationResponse><tds:Manufacturer>KBD Optics</tds:Manufacturer>"
               "<tds:Model>PTZ-2000</tds:Model><tds:FirmwareVersion>V5.6.1</tds:FirmwareVersion>"
               "<tds:SerialNumber>SN123456</tds:SerialNumber><tds:HardwareId>HW-88</tds:HardwareId>"
               "</tds:GetDeviceInformationResponse>";
    // The clock is fixed at 2026-12-21 10:20:30 UTC, with local time eight hours ahead at
    // 18:20:30, and never advances. Tests can compare exact values, but a client that works out a
    // clock offset from it gets one that depends on when the test runs.
    if (operation == "GetSystemDateAndTime")
        return "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
               "<tt:DateTimeType>NTP</tt:DateTimeType><tt:DaylightSavings>false</tt:DaylightSavings>"
               "<tt:UTCDateTime><tt:Time><tt:Hour>10</tt:Hour><tt:Minute>20</tt:Minute><tt:Second>30</tt:Second>"
               "</tt:Time><tt:Date><tt:Year>2026</tt:Year><tt:Month>12</tt:Month><tt:Day>21</tt:Day></tt:Date>"
               "</tt:UTCDateTime><tt:LocalDateTime><tt:Time><tt:Hour>18</tt:Hour><tt:Minute>20</tt:Minute>"
               "<tt:Second>30</tt:Second></tt:Time><tt:Date><tt:Year>2026</tt:Year><tt:Month>12</tt:Month>"
               "<tt:Day>21</tt:Day></tt:Date></tt:LocalDateTime></tds:SystemDateAndTime>"
               "</tds:GetSystemDateAndTimeResponse>";
    // The two profiles differ on purpose-relevant points: Profile_1 carries Bounds, Encoding and
    // Quality, while Profile_2 leaves all three out, so a parser has to cope with their absence.
    // Both share VSC_1 and PTZ_1, hence the UseCount of 2 there. NodeToken must stay equal to the
    // node token that GetNodes returns.
    if (operation == "GetProfiles")
        return "<trt:GetProfilesResponse>"
               "<trt:Profiles token=\"Profile_1\" fixed=\"true\"><tt:Name>mainStream</tt:Name>"
               "<tt:VideoSourceConfiguration token=\"VSC_1\"><tt:Name>VSC</tt:Name><tt:UseCount>2</tt:UseCount>"
               "<tt:SourceToken>VideoSource_1</tt:SourceToken>"
               "<tt:Bounds x=\"0\" y=\"0\" width=\"1920\" height=\"1080\"/></tt:VideoSourceConfiguration>"
               "<tt:VideoEncoderConfiguration token=\"VEC_1\"><tt:Name>VEC</tt:Name><tt:UseCount>1</tt:UseCount>"
               "<tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>1920</tt:Width>"
               "<tt:Height>1080</tt:Height></tt:Resolution><tt:Quality>4</tt:Quality>"
               "</tt:VideoEncoderConfiguration>"
               "<tt:PTZConfiguration token=\"PTZ_1\"><tt:Name>PTZ</tt:Name><tt:UseCount>2</tt:UseCount>"
               "<tt:NodeToken>PTZNODETOKEN</tt:NodeToken></tt:PTZConfiguration></trt:Profiles>"
               "<trt:Profiles token=\"Profile_2\" fixed=\"true\"><tt:Name>subStream</tt:Name>"
               "<tt:VideoSourceConfiguration token=\"VSC_1\"><tt:Name>VSC</tt:Name><tt:UseCount>2</tt:UseCount>"
               "<tt:SourceToken>VideoSource_1</tt:SourceToken></tt:VideoSourceConfiguration>"
               "<tt:VideoEncoderConfiguration token=\"VEC_2\"><tt:Name>VEC2</tt:Name>"
               "<tt:Resolution><tt:Width>640</tt:Width><tt:Height>360</tt:Height></tt:Resolution>"
               "</tt:VideoEncoderConfiguration>"
               "<tt:PTZConfiguration token=\"PTZ_1\"><tt:Name>PTZ</tt:Name><tt:UseCount>2</tt:UseCount>"
               "<tt:NodeToken>PTZNODETOKEN</tt:NodeToken></tt:PTZConfiguration></trt:Profiles>"
               "</trt:GetProfilesResponse>";
    // The stream address takes the camera's host but always port 554, not the HTTP port passed in.
    // A test with its own RTSP server on another port has to supply streamUriAnswer's text with
    // setAnswer.
    if (operation == "GetStreamUri")
        return streamUriAnswer("rtsp://" + host + ":554/Streaming/Channels/101");
    // Two text OSDs with different position types. The Custom one has no coordinates and neither
    // has a text string, so a reader must accept both as missing.
    if (operation == "GetOSDs")
        return "<trt:GetOSDsResponse><trt:OSDs token=\"OsdToken_101\">"
               "<tt:VideoSourceConfigurationToken>VideoSourceToken</tt:VideoSourceConfigurationToken>"
               "<tt:Type>Text</tt:Type><tt:Position><tt:Type>UpperLeft</tt:Type></tt:Position></trt:OSDs>"
               "<trt:OSDs token=\"OsdToken_102\">"
               "<tt:VideoSourceConfigurationToken>VideoSourceToken</tt:VideoSourceConfigurationToken>"
               "<tt:Type>Text</tt:Type><tt:Position><tt:Type>Custom</tt:Type></tt:Position></trt:OSDs>"
               "</trt:GetOSDsResponse>";
    if (operation == "SetOSD")
        return "<trt:SetOSDResponse/>";
    // Only continuous velocity spaces are offered, each from -1 to 1, with no absolute or relative
    // ones. The URIs are split over adjacent literals, which the compiler joins without a gap; a
    // space added at the break would corrupt them.
    if (operation == "GetNodes")
        return "<tptz:GetNodesResponse><tptz:PTZNode token=\"PTZNODETOKEN\" FixedHomePosition=\"false\">"
               "<tt:Name>PTZNODE</tt:Name><tt:SupportedPTZSpaces>"
               "<tt:ContinuousPanTiltVelocitySpace><tt:URI>http://www.onvif.org/ver10/tptz/PanTiltSpaces/"
               "VelocityGenericSpace</tt:URI><tt:XRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:XRange>"
               "<tt:YRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:YRange></tt:ContinuousPanTiltVelocitySpace>"
               "<tt:ContinuousZoomVelocitySpace><tt:URI>http://www.onvif.org/ver10/tptz/ZoomSpaces/"
               "VelocityGenericSpace</tt:URI><tt:XRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:XRange>"
               "</tt:ContinuousZoomVelocitySpace></tt:SupportedPTZSpaces>"
               "<tt:MaximumNumberOfPresets>300</tt:MaximumNumberOfPresets><tt:HomeSupported>true</tt:HomeSupported>"
               "<tt:AuxiliaryCommands>Wiper</tt:AuxiliaryCommands><tt:AuxiliaryCommands>Light</tt:AuxiliaryCommands>"
               "<tt:Extension><tt:SupportedPresetTour><tt:MaximumNumberOfPresetTours>8"
               "</tt:MaximumNumberOfPresetTours><tt:PTZPresetTourOperation>Start</tt:PTZPresetTourOperation>"
               "</tt:SupportedPresetTour></tt:Extension></tptz:PTZNode></tptz:GetNodesResponse>";
    // Token "1" is also the preset that the tour in GetPresetTours visits, so the two answers
    // should change together.
    if (operation == "GetPresets")
        return "<tptz:GetPresetsResponse><tptz:Preset token=\"1\"><tt:Name>preset1</tt:Name></tptz:Preset>"
               "<tptz:Preset token=\"2\"><tt:Name>preset2</tt:Name></tptz:Preset></tptz:GetPresetsResponse>";
    // Token 7 is in neither entry of GetPresets, so a test can tell a token read from this answer
    // from one taken out of the list.
    if (operation == "SetPreset")
        return "<tptz:SetPresetResponse><tptz:PresetToken>7</tptz:PresetToken></tptz:SetPresetResponse>";
    if (operation == "SendAuxiliaryCommand")
        return "<tptz:SendAuxiliaryCommandResponse><tptz:AuxiliaryResponse>OK</tptz:AuxiliaryResponse>"
               "</tptz:SendAuxiliaryCommandResponse>";
    // One idle tour with a single spot. Its stay time of PT10S lies inside the PT1S to PT60S range
    // that GetPresetTourOptions gives.
    if (operation == "GetPresetTours")
        return "<tptz:GetPresetToursResponse><tptz:PresetTour token=\"tour1\"><tt:Name>Tour 1</tt:Name>"
               "<tt:Status><tt:State>Idle</tt:State></tt:Status><tt:AutoStart>false</tt:AutoStart>"
               "<tt:StartingCondition/><tt:TourSpot><tt:PresetDetail><tt:PresetToken>1</tt:PresetToken>"
               "</tt:PresetDetail><tt:Speed><tt:PanTilt x=\"0.5\" y=\"0.5\"/><tt:Zoom x=\"0.5\"/></tt:Speed>"
               "<tt:StayTime>PT10S</tt:StayTime></tt:TourSpot></tptz:PresetTour></tptz:GetPresetToursResponse>";
    // The ranges differ by axis: pan -1 to 1, tilt -0.5 to 0.5, zoom 0 to 1. A client that mixes
    // up the axes therefore shows wrong limits.
    if (operation == "GetPresetTourOptions")
        return "<tptz:GetPresetTourOptionsResponse><tptz:Options><tt:AutoStart>false</tt:AutoStart>"
               "<tt:StartingCondition/><tt:TourSpot><tt:PresetDetail><tt:PanTiltPositionSpace>"
               "<tt:URI>http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace</tt:URI>"
               "<tt:XRange><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:XRange>"
               "<tt:YRange><tt:Min>-0.5</tt:Min><tt:Max>0.5</tt:Max></tt:YRange></tt:PanTiltPositionSpace>"
               "<tt:ZoomPositionSpace><tt:URI>http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace"
               "</tt:URI><tt:XRange><tt:Min>0</tt:Min><tt:Max>1</tt:Max></tt:XRange></tt:ZoomPositionSpace>"
               "</tt:PresetDetail><tt:StayTime><tt:Min>PT1S</tt:Min><tt:Max>PT60S</tt:Max></tt:StayTime>"
               "</tt:TourSpot></tptz:Options></tptz:GetPresetTourOptionsResponse>";
    // tour9 is not listed by GetPresetTours, which still returns only tour1 afterwards.
    if (operation == "CreatePresetTour")
        return "<tptz:CreatePresetTourResponse><tptz:PresetTourToken>tour9</tptz:PresetTourToken>"
               "</tptz:CreatePresetTourResponse>";
    // Only Continuous focus movement is described, with speeds from -7 to 7 rather than the -1 to
    // 1 of the PTZ spaces.
    if (operation == "GetMoveOptions")
        return "<timg:GetMoveOptionsResponse><timg:MoveOptions><tt:Continuous><tt:Speed><tt:Min>-7</tt:Min>"
               "<tt:Max>7</tt:Max></tt:Speed></tt:Continuous></timg:MoveOptions></timg:GetMoveOptionsResponse>";
    // Most ranges are 0 to 100, but exposure time is 10 to 40000, iris -22 to 0 and YrGain 0 to
    // 255 against 100 for YbGain. Repeated Mode elements list the choices, so a reader must
    // collect them all.
    if (operation == "GetOptions")
        return "<timg:GetOptionsResponse><timg:ImagingOptions>"
               "<tt:BacklightCompensation><tt:Mode>OFF</tt:Mode><tt:Mode>ON</tt:Mode><tt:Level><tt:Min>0</tt:Min>"
               "<tt:Max>100</tt:Max></tt:Level></tt:BacklightCompensation>"
               "<tt:Brightness><tt:Min>0</tt:Min><tt:Max>100</tt:Max></tt:Brightness>"
               "<tt:ColorSaturation><tt:Min>0</tt:Min><tt:Max>100</tt:Max></tt:ColorSaturation>"
               "<tt:Contrast><tt:Min>0</tt:Min><tt:Max>100</tt:Max></tt:Contrast>"
               "<tt:Exposure><tt:Mode>AUTO</tt:Mode><tt:Mode>MANUAL</tt:Mode>"
               "<tt:ExposureTime><tt:Min>10</tt:Min><tt:Max>40000</tt:Max></tt:ExposureTime>"
               "<tt:Gain><tt:Min>0</tt:Min><tt:Max>100</tt:Max></tt:Gain>"
               "<tt:Iris><tt:Min>-22</tt:Min><tt:Max>0</tt:Max></tt:Iris></tt:Exposure>"
               "<tt:Focus><tt:AutoFocusModes>AUTO</tt:AutoFocusModes><tt:AutoFocusModes>MANUAL</tt:AutoFocusModes>"
               "</tt:Focus><tt:IrCutFilterModes>ON</tt:IrCutFilterModes>"
               "<tt:Sharpness><tt:Min>0</tt:Min><tt:Max>100</tt:Max></tt:Sharpness>"
               "<tt:WideDynamicRange><tt:Mode>OFF</tt:Mode><tt:Mode>ON</tt:Mode><tt:Level><tt:Min>0</tt:Min>"
               "<tt:Max>100</tt:Max></tt:Level></tt:WideDynamicRange>"
               "<tt:WhiteBalance><tt:Mode>AUTO</tt:Mode><tt:Mode>MANUAL</tt:Mode>"
               "<tt:YrGain><tt:Min>0</tt:Min><tt:Max>255</tt:Max></tt:YrGain>"
               "<tt:YbGain><tt:Min>0</tt:Min><tt:Max>100</tt:Max></tt:YbGain></tt:WhiteBalance>"
               "</timg:ImagingOptions></timg:GetOptionsResponse>";
    // The white balance gains are named CrGain and CbGain here but YrGain and YbGain in
    // GetOptions. Their values, 120 and 80, fit those ranges of 0 to 255 and 0 to 100.
    if (operation == "GetImagingSettings")
        return "<timg:GetImagingSettingsResponse><timg:ImagingSettings>"
               "<tt:BacklightCompensation><tt:Mode>ON</tt:Mode><tt:Level>0.5</tt:Level></tt:BacklightCompensation>"
               "<tt:Brightness>50</tt:Brightness><tt:ColorSaturation>40</tt:ColorSaturation>"
               "<tt:Contrast>30</tt:Contrast><tt:Exposure><tt:Mode>MANUAL</tt:Mode>"
               "<tt:ExposureTime>200</tt:ExposureTime><tt:Gain>10</tt:Gain><tt:Iris>-3</tt:Iris></tt:Exposure>"
               "<tt:Focus><tt:AutoFocusMode>MANUAL</tt:AutoFocusMode></tt:Focus><tt:IrCutFilter>AUTO</tt:IrCutFilter>"
               "<tt:Sharpness>20</tt:Sharpness><tt:WideDynamicRange><tt:Mode>ON</tt:Mode><tt:Level>60</tt:Level>"
               "</tt:WideDynamicRange><tt:WhiteBalance><tt:Mode>MANUAL</tt:Mode><tt:CrGain>120</tt:CrGain>"
               "<tt:CbGain>80</tt:CbGain></tt:WhiteBalance></timg:ImagingSettings>"
               "</timg:GetImagingSettingsResponse>";
    if (operation == "GetPatterns")
        return "<ns1:GetPatternsResponse><ns1:Pattern token=\"pattern1\"/><ns1:Pattern token=\"pattern2\"/>"
               "</ns1:GetPatternsResponse>";
    if (operation == "GetZoomMode")
        return "<thermal:GetZoomModeResponse><thermal:ZoomSyncMode>Synchronous</thermal:ZoomSyncMode>"
               "</thermal:GetZoomModeResponse>";
    // Every other operation of the client has an empty answer element.
    static const char *const prefixes[][2] = {
        {"ContinuousMove", "tptz"}, {"Stop", "tptz"},           {"GotoPreset", "tptz"},
        {"RemovePreset", "tptz"},   {"SetHomePosition", "tptz"}, {"GotoHomePosition", "tptz"},
        {"ModifyPresetTour", "tptz"}, {"OperatePresetTour", "tptz"}, {"RemovePresetTour", "tptz"},
        {"OperateTrack", "tptz"},   {"SetImagingSettings", "timg"}, {"Move", "timg"},
        {"StartRecordPattern", "ns1"}, {"StopRecordPattern", "ns1"}, {"RunPattern", "ns1"},
        {"StopPattern", "ns1"},
    };
    // Whole names are compared, so "Move" does not match "ContinuousMove": the first gives
    // "<timg:MoveResponse/>", the second "<tptz:ContinuousMoveResponse/>". Starting from a
    // std::string is needed because two C strings cannot be added.
    for (const auto &entry : prefixes)
        if (operation == entry[0])
            return std::string("<") + entry[1] + ":" + operation + "Response/>";
    // An unknown operation yields an empty string rather than an error, so a caller can tell it
    // from the known ones, whose answers all hold at least one element.
    return "";
}
