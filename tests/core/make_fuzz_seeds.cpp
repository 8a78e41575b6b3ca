// Writes the seed inputs of the request handler and settings file fuzzers:
//   make_fuzz_seeds <request handler folder> <settings file folder> <a config.xml>
// Request handler seeds: every GUI request and CGI command once with a well-formed
// payload, and a few sequences as the GUI program and the browser send them. Settings
// file seeds: well-formed records over the given file.
#include "cgi_protocol.h"
#include "gui_double.h"
#include "gui_msg_codes.h"
#include "gui_protocol.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Copies the object as it lies in memory, padding and host byte order included, so it suits only
// plain records. Given an array it takes the whole of it: bytesOf(two) below yields both devices.
template <typename Record> std::string bytesOf(const Record &record)
{
    return std::string(reinterpret_cast<const char *>(&record), sizeof record);
}

// One record of the request handler fuzzer's input.
std::string request(bool cgi, int type, const std::string &payload = std::string())
{
    std::string record;
    record += char(cgi ? 1 : 0);
    record += char(type);
    // The length goes low byte first: 300 bytes are written as 0x2c, 0x01. Two bytes hold at most
    // 65535, so a longer payload would be announced too short.
    record += char(payload.size() & 0xff);
    record += char(payload.size() >> 8);
    return record + payload;
}

GuiDevice camera(int id, const char *ip)
{
    return makeGuiDevice(id, ip, 80);
}

NetworkInfo staticNetwork()
{
    return makeNetworkInfo(1, "192.168.1.50", "255.255.255.0", "192.168.1.1", "192.168.1.1", "02:11:22:33:44:55");
}

SystemSetting englishSilent()
{
    SystemSetting setting;
    // Clears the version and any padding as well, so that each run writes the same bytes.
    std::memset(&setting, 0, sizeof setting);
    setting.language = 1;
    setting.sound = 1;
    setting.ptspeedgrade = 5;
    setting.zoomspeedgrade = 3;
    return setting;
}

// One valid record for each kind that needs one. Other kinds get an empty payload, and their
// request is then just the four bytes in front.
std::string guiPayload(GuiPayloadKind kind)
{
    switch (kind) {
    case GUI_PAYLOAD_DEVICES: return bytesOf(camera(1, "192.168.1.64"));
    case GUI_PAYLOAD_SYSTEM: return bytesOf(englishSilent());
    case GUI_PAYLOAD_NETWORK: return bytesOf(staticNetwork());
    case GUI_PAYLOAD_NUMBER: return bytesOf(int32_t(1));
    case GUI_PAYLOAD_JOYSTICK: return bytesOf(JoystickSpeed{8, 4});
    case GUI_PAYLOAD_TOUR: {
        // A tour of two spots with the preset tokens "1" and "2". The rest of the record stays
        // zero, and presetNumInTour has to match the number of spots filled by the loop.
        OnvifPresetTour tour;
        std::memset(&tour, 0, sizeof tour);
        tour.num = 1;
        tour.presetNumInTour = 2;
        for (int i = 0; i < 2; ++i) {
            tour.spots[i].stayTime = 5;
            tour.spots[i].speed = 5.0f;
            std::snprintf(tour.spots[i].presetToken, sizeof tour.spots[i].presetToken, "%d", i + 1);
        }
        return bytesOf(tour);
    }
    default: return std::string();
    }
}

std::string cgiPayload(int command)
{
    switch (command) {
    case CGI_CMD_UPGRADE: {
        // The field has a fixed length. Seven zero bytes are replaced by the seven characters of
        // the name, so the length stays CGI_FILE_NAME_LEN and the rest is zero padding.
        std::string name(CGI_FILE_NAME_LEN, '\0');
        name.replace(0, 7, "pkg.kbu");
        return name;
    }
    case CGI_CMD_SET_PARAM: {
        CgiParamRecord param;
        std::memset(&param, 0, sizeof param);
        param.networkType = 1;
        std::strcpy(param.ip, "10.1.2.3");
        std::strcpy(param.mask, "255.255.0.0");
        std::strcpy(param.gateway, "10.1.0.1");
        std::strcpy(param.mac, "02:11:22:33:44:55");
        param.language = 2;
        return bytesOf(param);
    }
    case CGI_CMD_SET_MAC: {
        std::string mac(CGI_MAC_TEXT_LEN, '\0');
        // Works like the file name: 17 characters for 17 zero bytes, so the length of the field
        // does not change.
        mac.replace(0, 17, "02:aa:bb:cc:dd:ee");
        return mac;
    }
    default: return std::string();
    }
}

void write(const fs::path &path, const std::string &bytes)
{
    // Truncates, so a second run replaces the seeds and leaves no tail of a longer old one.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

void requestHandlerSeeds(const fs::path &folder)
{
    // Numbers without a known request return null and get no seed. A new request type gets one by
    // itself, as long as guiPayload() knows its payload kind.
    for (int type = 0; type < GUI_MSG_TYPE_COUNT; ++type) {
        if (const GuiRequestInfo *info = guiRequestByType(type))
            write(folder / ("gui-" + std::to_string(type)), request(false, type, guiPayload(info->payload)));
    }
    // Walks the command numbers from first to last inclusive, so commands without a case in
    // cgiPayload() are written with an empty payload.
    for (int command = CGI_CMD_UPGRADE_UPLOAD; command <= CGI_CMD_SET_BOOT_LOGO; ++command)
        write(folder / ("cgi-" + std::to_string(command)), request(true, command, cgiPayload(command)));
    // The device list as the GUI program edits it.
    GuiDevice two[2] = {camera(1, "192.168.1.64"), camera(2, "192.168.1.65")};
    // The same id as the second camera with another address, so that the modify request refers to
    // a device already in the list.
    GuiDevice changed = camera(2, "192.168.1.66");
    // Six requests in one input. The fuzzer handles them in order with the same services, so each
    // works on the list the earlier ones left: two cameras added, the second changed and selected,
    // the first deleted, and the list read again.
    write(folder / "devices", request(false, GUI_MSG_ONVIF_ADD_DEVICES, bytesOf(two)) +
                                  request(false, GUI_MSG_ONVIF_ONVIF_GET_DEVICES) +
                                  request(false, GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, bytesOf(changed)) +
                                  request(false, GUI_MSG_KEY_CHANGE_CAMERA, bytesOf(int32_t(2))) +
                                  request(false, GUI_MSG_ONVIF_DELETE_SAVED_DEVICES, bytesOf(two[0])) +
                                  request(false, GUI_MSG_ONVIF_ONVIF_GET_DEVICES));
    // Settings from both sides, each read back by the other.
    write(folder / "settings",
          request(true, CGI_CMD_SET_PARAM, cgiPayload(CGI_CMD_SET_PARAM)) + request(false, GUI_MSG_SYS_GET_NETWORK) +
              request(false, GUI_MSG_SYS_SET_SYSTEM, guiPayload(GUI_PAYLOAD_SYSTEM)) +
              request(true, CGI_CMD_SET_MAC, cgiPayload(CGI_CMD_SET_MAC)) +
              request(false, GUI_MSG_SYS_SET_NETWORK, guiPayload(GUI_PAYLOAD_NETWORK)) +
              request(false, GUI_MSG_SYS_GET_SYSTEM));
    // An upgrade and an export followed by their status commands.
    write(folder / "states", request(true, CGI_CMD_UPGRADE_UPLOAD) +
                                 request(true, CGI_CMD_UPGRADE, cgiPayload(CGI_CMD_UPGRADE)) +
                                 request(true, CGI_CMD_GET_UPGRADE_STATUS) + request(true, CGI_CMD_EXPORT) +
                                 request(true, CGI_CMD_EXPORT));
}

void settingsFileSeeds(const fs::path &folder, const std::string &config)
{
    // Only the type changes; the static addresses stay filled in beside it.
    NetworkInfo dhcp = staticNetwork();
    dhcp.type = 0;
    NetworkInfo factoryMac = staticNetwork();
    std::strcpy(factoryMac.mac, "00:84:12:23:34:45");
    SystemSetting russian = englishSilent();
    russian.language = 2;
    russian.sound = 0;
    // Each settings seed is the network record, then the system record, then the text of the file.
    // The two records have fixed sizes and come first, so the text can have any length.
    write(folder / "static", bytesOf(staticNetwork()) + bytesOf(englishSilent()) + config);
    write(folder / "dhcp", bytesOf(dhcp) + bytesOf(russian) + config);
    write(folder / "factory-mac", bytesOf(factoryMac) + bytesOf(englishSilent()) + config);
}

} // namespace

int main(int argc, char **argv)
{
    // A wrong call returns 2 and an unreadable or empty configuration file 1, both before anything
    // is written.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <request handler folder> <settings file folder> <config.xml>\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[3], std::ios::binary);
    std::ostringstream config;
    config << file.rdbuf();
    // Both tests are needed: a file that cannot be opened fails the stream, but an empty one sets
    // the failure on the string stream it is copied into and leaves file good.
    if (!file || config.str().empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 1;
    }
    // The folders must exist before the seeds are written, since opening an output file does not
    // create them. Folders already there are no error.
    for (int i = 1; i <= 2; ++i)
        fs::create_directories(argv[i]);
    requestHandlerSeeds(argv[1]);
    settingsFileSeeds(argv[2], config.str());
    return 0;
}
