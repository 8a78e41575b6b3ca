// The whole device end to end, one table: each row is what the user does (keys typed
// on the keypad double, whose frames reach kbd_gui on the serial line, or a browser's
// requests to the web server stand-in), the peer that must see it, and what it must
// see there. All rows run in order on one device (WholeDevice), brought up once; a row
// without input watches what the row above it started (or the device's start-up).
#include "device_files.h"
#include "net_namespace.h"
#include "upgrade_package_builder.h"
#include "wait_until.h"
#include "whole_device.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sqlite3.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Who sees what the user does, each as lines of text.
enum class Peer {
    Port,      // the device's eth0 in its namespace: "eth0 10.77.0.100/24", "default via 10.77.0.1"
    Keypad,    // what the keypad double printed: the frames it sent and those kbd_gui sent it
    Screen,    // kbd_gui's windows: "RealtimeDialog/devnumber=ID:3" for each widget shown
    Onvif,     // the ONVIF camera double: "<operation> <body>" for each request
    Discovery, // its WS-Discovery responder: "Probe <message>" for each probe
    Rtsp,      // the RTSP camera double: "<method> <uri>" for each request
    Media,     // the media kit stand-in's journal of kit calls
    Database,  // the saved cameras: "<id> <ip> <port> <user>"
    Settings,  // the lines of the settings file, without their indentation
    Files,     // the device paths of the files under "/mnt"
    Commands,  // the commands the service ran (or recorded)
    Browser,   // the answers of the row's requests: "<program>: <line>"; a downloaded
               // archive also as "<program>: archive: <member>"
};

struct Input {
    enum Kind { Nothing, Keys, Web } kind;
    // Keys: names from the keypad double's key map. Web: requests separated by "; ":
    // "GET program?query", "JSON program body", "UPLOAD program file-name" (a file the
    // test makes, by name), "POLL program" (GET until it no longer answers "in progress").
    const char *text;
};

constexpr Input nothing = {Input::Nothing, ""};
constexpr Input keys(const char *names) { return {Input::Keys, names}; }
constexpr Input web(const char *requests) { return {Input::Web, requests}; }

struct Row {
    const char *name;
    Input input;
    Peer peer;
    const char *sees; // a regular expression that one of the peer's lines must match
};

const Row rows[] = {
    // The start-up: the port leased by the camera network's DHCP server, the keypad
    // greeted; no camera saved yet.
    {"PortGetsItsAddressByDhcp", nothing, Peer::Port, R"(^eth0 10\.77\.0\.1(0[0-9]|10)/24$)"},
    {"PortRoutesThroughTheDhcpRouter", nothing, Peer::Port, R"(^default via 10\.77\.0\.1$)"},
    {"GuiGreetsTheKeypad", nothing, Peer::Keypad, R"(^kbd_gui greeted the keypad +ff 80 00 00 00 80$)"},
    {"GuiTurnsTheKeyBeepOn", nothing, Peer::Keypad, R"(^kbd_gui set the key beep on +ff 84 00 00 00 84$)"},
    // The menu's search page: the search key opens it, right hands it the keys (on its
    // search button), OK searches; the camera found is ticked, Add opens the login with
    // the default one, Save stores it under the first free number.
    {"SearchProbesTheCameraNetwork", keys("search right centre confirm"), Peer::Discovery, R"(^Probe )"},
    {"SearchListsTheCamera", nothing, Peer::Screen, R"(^MainDlg/searchTable/0,2=10\.77\.0\.1$)"},
    {"AddOpensTheLoginOfTheTickedCamera", keys("confirm right centre down centre down centre down centre confirm"),
     Peer::Screen, R"(^MainDlg/usernameText=admin$)"},
    {"SavingTheFoundCameraStoresIt", keys("down centre down centre confirm"), Peer::Database,
     R"(^1 10\.77\.0\.1 80 admin$)"},
    {"SavingTheFoundCameraIsAnswered", nothing, Peer::Screen, R"(^messageBox/content_text=Added successfully!$)"},
    // The keypad to the camera: OK closes the answer, back leaves the page and the menu.
    {"CameraNumberOpensTheStream", keys("confirm back back camera 1 confirm"), Peer::Rtsp,
     R"(^PLAY rtsp://10\.77\.0\.1:554/stream)"},
    {"CameraNumberBringsVideoToTheDecoder", nothing, Peer::Media, R"(^HI_MPI_VDEC_SendStream\()"},
    {"CameraNumberShowsTheCameraOnTheOverlay", nothing, Peer::Screen, R"(^RealtimeDialog/devvalue=10\.77\.0\.1$)"},
    {"JoystickMovesTheCamera", keys("right"), Peer::Onvif, R"(^ContinuousMove .*PanTilt x="0\.5" y="0")"},
    {"JoystickReleasedStopsTheCamera", nothing, Peer::Onvif, R"(^Stop .*<tptz:PanTilt>true</tptz:PanTilt>)"},
    {"PresetKeyGoesToPresetOne", keys("preset-1"), Peer::Onvif, R"(^GotoPreset .*PresetToken>preset-token-1<)"},
    {"PresetNumberGoesToThatPreset", keys("call-preset 2 confirm"), Peer::Onvif,
     R"(^GotoPreset .*PresetToken>preset-token-2<)"},
    // The browser to the service.
    {"NetworkParametersAreAccepted",
     web(R"(JSON param_set {"networkType":"STATIC","ip":"10.77.0.50","mask":"255.255.255.0","gateway":"10.77.0.1",)"
         R"("mac":"02:77:00:00:00:50","oemMac":"OFF","sound":"ON","language":"EN","panSpeedGrade":"4",)"
         R"("tiltSpeedGrade":"4","zoomSpeedGrade":"4","focusSpeedGrade":"4","presetSpeedGrade":"4"})"),
     Peer::Browser, R"(^param_set: \{"result":"0"\}$)"},
    {"NetworkParametersAreWritten", nothing, Peer::Settings, R"(^<ip>10\.77\.0\.50</ip>$)"},
    {"SettingsAreExported", web("POLL backup_export"), Peer::Browser, R"(^backup_export: \{"result":"0"\}$)"},
    {"SettingsAreDownloaded", web("GET backup_download"), Peer::Browser,
     R"(^backup_download: archive: config/config\.xml$)"},
    {"UpgradePackageIsInstalled",
     web("GET upload_prepare?action=upgradeUpload&v=1; UPLOAD firmware_upload kbd_v0.1.7.kbu; "
         "GET upgrade_start?filename=kbd_v0.1.7.kbu&v=1; POLL upgrade_status"),
     Peer::Browser, R"(^upgrade_status: \{"result":"0"\}$)"},
    {"UpgradePackageFilesAreStaged", nothing, Peer::Files, R"(^/mnt/mtd/oem/update/html/index\.html$)"},
    {"UpgradeEndsInAReboot", nothing, Peer::Commands, R"(^reboot$)"},
};

bool accumulates(Peer peer)
{
    switch (peer) {
    case Peer::Keypad:
    case Peer::Onvif:
    case Peer::Discovery:
    case Peer::Rtsp:
    case Peer::Media:
    case Peer::Commands:
    case Peer::Browser:
        return true;
    default:
        return false;
    }
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string oneLine(std::string text)
{
    for (char &c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

std::vector<std::string> savedCameras(const std::string &path)
{
    std::vector<std::string> lines;
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT ID, IP, PORT, USERNAME FROM DEVICES ORDER BY ID", -1, &statement, nullptr) ==
            SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::ostringstream line;
            line << sqlite3_column_int(statement, 0) << ' ' << sqlite3_column_text(statement, 1) << ' '
                 << sqlite3_column_int(statement, 2) << ' ' << sqlite3_column_text(statement, 3);
            lines.push_back(line.str());
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return lines;
}

class WholeDeviceTest : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite()
    {
        WholeDeviceOptions options;
        options.saveCamera = false; // the search rows save it
        device = new WholeDevice(options);
    }
    static void TearDownTestSuite()
    {
        delete device;
        device = nullptr;
    }

    void SetUp() override
    {
        if (!device->network().net().ready())
            GTEST_SKIP() << "the whole device needs network namespaces of its own (root and \"ip netns\")";
        ASSERT_EQ(device->failure(), "");
    }

    static std::vector<std::string> lines(Peer peer)
    {
        DeviceNetwork &network = device->network();
        std::vector<std::string> lines;
        switch (peer) {
        case Peer::Port:
            for (const std::string &address : network.net().deviceAddresses())
                lines.push_back("eth0 " + address);
            for (const std::string &gateway : network.net().defaultGateways())
                lines.push_back("default via " + gateway);
            break;
        case Peer::Keypad:
            lines = device->keypadOutput();
            break;
        case Peer::Screen:
            for (const auto &widget : device->screen()) {
                if (widget.second.shown)
                    lines.push_back(widget.first + "=" + widget.second.text);
            }
            break;
        case Peer::Onvif:
            for (const OnvifCameraRequest &request : network.onvif().requests())
                lines.push_back(request.operation + " " + oneLine(request.body));
            break;
        case Peer::Discovery:
            for (const std::string &probe : network.discovery().probes())
                lines.push_back("Probe " + oneLine(probe));
            break;
        case Peer::Rtsp:
            for (const RtspCameraRequest &request : network.rtsp().requests())
                lines.push_back(request.method + " " + request.uri);
            break;
        case Peer::Media:
            lines = splitLines(device->root().readFile("/mpp.journal"));
            break;
        case Peer::Database:
            lines = savedCameras(device->root().path(DEVICES_DB_PATH));
            break;
        case Peer::Settings:
            for (std::string line : splitLines(device->root().readFile(CONFIG_FILE_PATH)))
                lines.push_back(line.erase(0, line.find_first_not_of(" \t")));
            break;
        case Peer::Files:
            for (const fs::directory_entry &entry : fs::recursive_directory_iterator(device->root().path("/mnt"))) {
                if (entry.is_regular_file())
                    lines.push_back(entry.path().string().substr(device->root().root().size()));
            }
            break;
        case Peer::Commands:
            lines = device->root().commands();
            break;
        case Peer::Browser:
            lines = browser;
            break;
        }
        return lines;
    }

    // Each accumulating peer's record is read from where it stood when the last input began.
    static void markPeers()
    {
        for (Peer peer : {Peer::Keypad, Peer::Onvif, Peer::Discovery, Peer::Rtsp, Peer::Media, Peer::Commands,
                          Peer::Browser})
            marks[peer] = lines(peer).size();
    }

    static std::vector<std::string> linesSinceInput(Peer peer)
    {
        std::vector<std::string> all = lines(peer);
        size_t mark = accumulates(peer) ? std::min(marks[peer], all.size()) : 0;
        return std::vector<std::string>(all.begin() + long(mark), all.end());
    }

    static void act(const Input &input)
    {
        if (input.kind == Input::Keys) {
            ASSERT_TRUE(device->type(input.text)) << input.text;
        }
        if (input.kind != Input::Web)
            return;
        std::istringstream requests(input.text);
        std::string request;
        while (std::getline(requests, request, ';'))
            browse(request.substr(request.find_first_not_of(' ')));
    }

    // One request of a row, its answer added to the browser's record.
    static void browse(const std::string &request)
    {
        std::istringstream words(request);
        std::string verb, target, argument;
        words >> verb >> target;
        std::getline(words >> std::ws, argument);
        std::string program = target.substr(0, target.find('?'));
        std::string answer;
        if (verb == "GET") {
            answer = device->curl({WholeDevice::webUrl(target)});
        } else if (verb == "JSON") {
            answer = device->curl({"-H", "Content-Type: application/json", "--data-binary",
                                   "@" + browserFile("body", argument), WholeDevice::webUrl(target)});
        } else if (verb == "UPLOAD") {
            answer = device->curl({"-F", "filesrc=@" + browserFile(argument, uploads().at(argument)) + ";filename=" + argument,
                                   WholeDevice::webUrl(target)});
        } else if (verb == "POLL") {
            // 1 and 2 are the answers "upgrading" and "exporting".
            waitUntil(
                [&] {
                    answer = device->curl({WholeDevice::webUrl(target)});
                    return answer.find("{\"result\":\"1\"}") == std::string::npos &&
                           answer.find("{\"result\":\"2\"}") == std::string::npos;
                },
                20000);
        } else {
            FAIL() << "no such request: " << request;
        }
        for (const std::string &line : splitLines(answer))
            browser.push_back(program + ": " + line);
        size_t body = answer.find("\r\n\r\n");
        if (body != std::string::npos && answer.compare(body + 4, 2, "\x1f\x8b") == 0) {
            std::string archive = browserFile(program, answer.substr(body + 4));
            for (const std::string &member : splitLines(hostOutput("tar -tzf '" + archive + "' 2>&1")))
                browser.push_back(program + ": archive: " + member);
        }
    }

    // The files the browser sends, by name.
    static const std::map<std::string, std::string> &uploads()
    {
        static const std::map<std::string, std::string> files = {{"kbd_v0.1.7.kbu", goodPackage().build()}};
        return files;
    }

    // A file of the browser's, beside the device root's folders.
    static std::string browserFile(const std::string &name, const std::string &content)
    {
        device->root().writeFile("/browser/" + name, content);
        return device->root().path("/browser/" + name);
    }

    static WholeDevice *device;
    static std::map<Peer, size_t> marks;
    static std::vector<std::string> browser;
};

WholeDevice *WholeDeviceTest::device = nullptr;
std::map<Peer, size_t> WholeDeviceTest::marks;
std::vector<std::string> WholeDeviceTest::browser;

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

std::string rowName(const ::testing::TestParamInfo<Row> &info)
{
    return info.param.name;
}

} // namespace

TEST_P(WholeDeviceTest, PeerSeesTheInput)
{
    const Row &row = GetParam();
    if (row.input.kind != Input::Nothing) {
        markPeers();
        act(row.input);
    }
    std::regex sees(row.sees);
    std::vector<std::string> seen;
    bool matched = waitUntil(
        [&] {
            seen = linesSinceInput(row.peer);
            return std::any_of(seen.begin(), seen.end(),
                               [&](const std::string &line) { return std::regex_search(line, sees); });
        },
        20000);
    std::string record;
    for (const std::string &line : seen)
        record += "  " + line.substr(0, 300) + "\n";
    EXPECT_TRUE(matched) << "wanted a line matching " << row.sees << " among:\n" << record;
}

INSTANTIATE_TEST_SUITE_P(Rows, WholeDeviceTest, ::testing::ValuesIn(rows), rowName);
