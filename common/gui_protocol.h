// The wire format of the GUI sockets ("/tmp/Server.sock" for requests,
// "/tmp/Client.sock" for notifications), shared by kbd_core and kbd_gui.
// Every integer is 32-bit little-endian; both ends run on little-endian CPUs,
// so the records are laid out in memory exactly as on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// These are device paths: under a device root they must go through devicePath, as
// connectLocalSocket does, before they reach the socket calls.
#define GUI_SERVER_SOCKET_PATH "/tmp/Server.sock"
#define GUI_CLIENT_SOCKET_PATH "/tmp/Client.sock"

enum {
    GUI_HEADER_LEN = 84,
    RECV_BUFFER_LEN = 40960, // the receiver's buffer: one whole message, header included
    GUI_MAX_PAYLOAD_LEN = RECV_BUFFER_LEN - GUI_HEADER_LEN,
};

// Four 4-byte integers and 68 reserved bytes make the 84 of GUI_HEADER_LEN; the two must change
// together.
struct GuiMessageHeader {
    int32_t type;
    int32_t len; // header plus payload bytes
    int32_t reserved0;
    int32_t result; // replies: 1 success, 0 failure
    uint8_t reserved[68];
};

// A header with every byte zero but the given fields, as every program writes them.
inline GuiMessageHeader makeGuiHeader(int32_t type, int32_t payloadLength, int32_t result = 0)
{
    GuiMessageHeader header;
    // Clears reserved0 and the reserved bytes too, so no leftover stack contents go out with the
    // header.
    std::memset(&header, 0, sizeof header);
    header.type = type;
    // A JoystickSpeed payload of 8 bytes gives 92, an empty one 84. The sum is not range-checked,
    // so the caller keeps payloadLength between 0 and GUI_MAX_PAYLOAD_LEN.
    header.len = GUI_HEADER_LEN + payloadLength;
    header.result = result;
    return header;
}

// Same 92 bytes as GuiDevice, but port and ip trade places: port is at 8 and ip at 12 here,
// against 24 and 8 there. Convert field by field; a memcpy between the two compiles and fits in
// size, yet scrambles both.
struct SavedDevice {
    int32_t id;
    int32_t type; // 0 = ONVIF camera
    int32_t port;
    char ip[16]; // empty: no camera
    char username[32];
    char password[32];
};

// The port stands after the address here, unlike in SavedDevice.
struct GuiDevice {
    int32_t id;
    int32_t type;
    char ip[16];
    int32_t port;
    char username[32];
    char password[32];
};

// 4 + 16 + 4 + 256 = 280 bytes, so at most 145 of these (40600 bytes) fit in one payload of 40876;
// 146 would need 40880.
struct GuiSearchResult {
    int32_t reserved;
    char ip[16];
    int32_t port;
    char name[256];
};

// A zero-filled record already carries meaning: Chinese, with the keypad sound on, since 0 is the
// "on" value of sound.
struct SystemSetting {
    int32_t language; // 0 Chinese, 1 English, 2 Russian
    int32_t sound;    // 0 keypad sound on, 1 off
    int32_t ptspeedgrade;
    int32_t zoomspeedgrade;
    char version[32];
};

enum { NETWORK_TYPE_DHCP = 0, NETWORK_TYPE_STATIC = 1 };

// The text fields differ in size, 16 bytes for ip and 32 for the rest, so bound each copy by its
// own field. A zero-filled record reads as DHCP.
struct NetworkInfo {
    int32_t type; // NETWORK_TYPE_DHCP or NETWORK_TYPE_STATIC
    char ip[16];
    char mask[32];
    char gateway[32];
    char dns[32];
    char mac[32];
};

struct PresetTourSpot {
    int64_t stayTime;
    float speed;
    char presetToken[32];
    // Spells out bytes 44 to 47. Where int64_t is 8-byte aligned the compiler would pad there
    // anyway; where it is 4-byte aligned the record would otherwise shrink to 44 and break the
    // wire layout.
    uint8_t reserved[4];
};

enum { GUI_TOUR_MAX_SPOTS = 32 };

// The record has room for all 32 spots whatever its counts say: 72 + 32 * 48 = 1608 bytes. 72 is a
// multiple of 8, so no padding slips in before spots.
struct OnvifPresetTour {
    int32_t num;
    int32_t presetNumInTour;
    char tourName[32];
    char tourToken[32];
    PresetTourSpot spots[GUI_TOUR_MAX_SPOTS];
};

struct JoystickSpeed {
    int32_t panSpeed;
    int32_t tiltSpeed;
};

// The structs are the wire format, so a changed field must fail the build instead of shifting data
// between two programs. The offsets catch what sizes cannot: fields that swap places within the
// same total.
static_assert(sizeof(GuiMessageHeader) == 84, "GuiMessageHeader");
static_assert(offsetof(GuiMessageHeader, len) == 4 && offsetof(GuiMessageHeader, reserved0) == 8 &&
                  offsetof(GuiMessageHeader, result) == 12 && offsetof(GuiMessageHeader, reserved) == 16,
              "GuiMessageHeader offsets");
static_assert(sizeof(SavedDevice) == 92, "SavedDevice");
static_assert(offsetof(SavedDevice, type) == 4 && offsetof(SavedDevice, port) == 8 && offsetof(SavedDevice, ip) == 12 &&
                  offsetof(SavedDevice, username) == 28 && offsetof(SavedDevice, password) == 60,
              "SavedDevice offsets");
static_assert(sizeof(GuiDevice) == 92, "GuiDevice");
static_assert(offsetof(GuiDevice, type) == 4 && offsetof(GuiDevice, ip) == 8 && offsetof(GuiDevice, port) == 24 &&
                  offsetof(GuiDevice, username) == 28 && offsetof(GuiDevice, password) == 60,
              "GuiDevice offsets");
static_assert(sizeof(GuiSearchResult) == 280, "GuiSearchResult");
static_assert(offsetof(GuiSearchResult, ip) == 4 && offsetof(GuiSearchResult, port) == 20 &&
                  offsetof(GuiSearchResult, name) == 24,
              "GuiSearchResult offsets");
static_assert(sizeof(SystemSetting) == 48, "SystemSetting");
static_assert(offsetof(SystemSetting, sound) == 4 && offsetof(SystemSetting, ptspeedgrade) == 8 &&
                  offsetof(SystemSetting, zoomspeedgrade) == 12 && offsetof(SystemSetting, version) == 16,
              "SystemSetting offsets");
static_assert(sizeof(NetworkInfo) == 148, "NetworkInfo");
static_assert(offsetof(NetworkInfo, ip) == 4 && offsetof(NetworkInfo, mask) == 20 && offsetof(NetworkInfo, gateway) == 52 &&
                  offsetof(NetworkInfo, dns) == 84 && offsetof(NetworkInfo, mac) == 116,
              "NetworkInfo offsets");
static_assert(sizeof(PresetTourSpot) == 48, "PresetTourSpot");
static_assert(offsetof(PresetTourSpot, speed) == 8 && offsetof(PresetTourSpot, presetToken) == 12 &&
                  offsetof(PresetTourSpot, reserved) == 44,
              "PresetTourSpot offsets");
static_assert(sizeof(OnvifPresetTour) == 1608, "OnvifPresetTour");
static_assert(offsetof(OnvifPresetTour, presetNumInTour) == 4 && offsetof(OnvifPresetTour, tourName) == 8 &&
                  offsetof(OnvifPresetTour, tourToken) == 40 && offsetof(OnvifPresetTour, spots) == 72,
              "OnvifPresetTour offsets");
static_assert(sizeof(JoystickSpeed) == 8 && offsetof(JoystickSpeed, tiltSpeed) == 4, "JoystickSpeed");

// A saved camera's number (`id`): the GUI program numbers the cameras 1 to 999, and the
// main service stores none under another number.
enum { GUI_CAMERA_NUMBER_MIN = 1, GUI_CAMERA_NUMBER_MAX = 999 };

inline bool isGuiCameraNumber(int32_t id)
{
    return id >= GUI_CAMERA_NUMBER_MIN && id <= GUI_CAMERA_NUMBER_MAX;
}

// A reply is not held to the request buffer: a list reply carries the whole list, and
// the receiver takes as much as the sender can send. The device list holds at most one
// camera per number; the list of one search keeps at most GUI_SEARCH_RESULTS_MAX
// cameras, some thousands, so that a flood of answers cannot grow it without end.
enum {
    GUI_SEARCH_RESULTS_MAX = 4096,
    GUI_DEVICE_LIST_REPLY_MAX_LEN = GUI_HEADER_LEN + GUI_CAMERA_NUMBER_MAX * int(sizeof(GuiDevice)),
    GUI_SEARCH_REPLY_MAX_LEN = GUI_HEADER_LEN + GUI_SEARCH_RESULTS_MAX * int(sizeof(GuiSearchResult)),
    // The camera records that one request (2, 3 or 5) carries at most.
    GUI_DEVICES_PER_REQUEST = GUI_MAX_PAYLOAD_LEN / int(sizeof(GuiDevice)),
};

// Request types, GUI program to main service.
enum GuiMsgType {
    // The numbers go over the wire and both programs must agree on them, so keep them fixed and
    // add new types at the end, raising GUI_MSG_TYPE_COUNT.
    GUI_MSG_INIT = 0,
    GUI_MSG_ONVIF_ONVIF_GET_DEVICES = 1,
    GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES = 2,
    GUI_MSG_ONVIF_DELETE_SAVED_DEVICES = 3,
    GUI_MSG_ONVIF_SEARCH_DEVICES = 4,
    GUI_MSG_ONVIF_ADD_DEVICES = 5,
    GUI_MSG_SYS_GET_SYSTEM = 6,
    GUI_MSG_SYS_SET_SYSTEM = 7,
    GUI_MSG_SYS_GET_NETWORK = 8,
    GUI_MSG_SYS_SET_NETWORK = 9,
    GUI_MSG_SYS_FACTORY_RESET = 10,
    GUI_MSG_SYS_REBOOT = 11,
    GUI_MSG_RESERVED_12 = 12,
    GUI_MSG_KEY_GOTO_PRESET_1 = 13,
    GUI_MSG_KEY_GOTO_PRESET_2 = 14,
    GUI_MSG_KEY_SET_PRESET = 15,
    GUI_MSG_KEY_GOTO_PRESET = 16,
    GUI_MSG_KEY_SET_CRUISE = 17,
    GUI_MSG_KEY_GOTO_CRUISE = 18,
    GUI_MSG_KEY_SET_PATTERN_START = 19,
    GUI_MSG_KEY_SET_PATTERN_STOP = 20,
    GUI_MSG_KEY_GOTO_PATTERN = 21,
    GUI_MSG_KEY_SET_RECALL = 22,
    GUI_MSG_KEY_GOTO_RECALL = 23,
    // From here to 35 each start has its stop one above it: 24 and 25, up to 34 and 35.
    GUI_MSG_KEY_ZOOM_PLUS = 24,
    GUI_MSG_KEY_ZOOM_PLUS_STOP = 25,
    GUI_MSG_KEY_ZOOM_MINUS = 26,
    GUI_MSG_KEY_ZOOM_MINUS_STOP = 27,
    GUI_MSG_KEY_FOCUS_PLUS = 28,
    GUI_MSG_KEY_FOCUS_PLUS_STOP = 29,
    GUI_MSG_KEY_FOCUS_MINUS = 30,
    GUI_MSG_KEY_FOCUS_MINUS_STOP = 31,
    GUI_MSG_KEY_IRIS_PLUS = 32,
    GUI_MSG_KEY_IRIS_PLUS_STOP = 33,
    GUI_MSG_KEY_IRIS_MINUS = 34,
    GUI_MSG_KEY_IRIS_MINUS_STOP = 35,
    GUI_MSG_KEY_AUTO_FOCUS = 36,
    GUI_MSG_KEY_AUTO_IRIS = 37,
    GUI_MSG_KEY_F1 = 38,
    GUI_MSG_KEY_F2 = 39,
    // One stop serves all eight directions, 41 to 48; the joystick zoom below also has a single
    // stop for both of its directions.
    GUI_MSG_KEY_PTZ_STOP = 40,
    GUI_MSG_KEY_PTZ_UP = 41,
    GUI_MSG_KEY_PTZ_DOWN = 42,
    GUI_MSG_KEY_PTZ_LEFT = 43,
    GUI_MSG_KEY_PTZ_RIGHT = 44,
    GUI_MSG_KEY_PTZ_LEFT_UP = 45,
    GUI_MSG_KEY_PTZ_RIGHT_UP = 46,
    GUI_MSG_KEY_PTZ_LEFT_DOWN = 47,
    GUI_MSG_KEY_PTZ_RIGHT_DOWN = 48,
    GUI_MSG_KEY_JOYSTICK_ZOOM_STOP = 49,
    GUI_MSG_KEY_JOYSTICK_ZOOM_PLUS = 50,
    GUI_MSG_KEY_JOYSTICK_ZOOM_MINUS = 51,
    GUI_MSG_KEY_JOYSTICK_BUTTON = 52,
    GUI_MSG_KEY_PT_SPEED_PLUS = 53,
    GUI_MSG_KEY_PT_SPEED_MINUS = 54,
    GUI_MSG_RESERVED_55 = 55,
    GUI_MSG_KEY_ZOOM_SPEED_PLUS = 56,
    GUI_MSG_KEY_ZOOM_SPEED_MINUS = 57,
    GUI_MSG_RESERVED_58 = 58,
    GUI_MSG_KEY_CHANGE_CAMERA = 59,
    GUI_MSG_KEY_PREVIOUS_DEVICE = 60,
    GUI_MSG_KEY_NEXT_DEVICE = 61,
    GUI_MSG_ONVIF_CONNECT_DEVICE = 62,
    // One above the highest type, so valid types satisfy 0 <= type < 63.
    GUI_MSG_TYPE_COUNT = 63,
};

// Notification wire types on "/tmp/Client.sock".
enum GuiNotifyType {
    // A separate number range from GuiMsgType: 0 is GUI_MSG_INIT on one socket and this on the
    // other, so a type means nothing without its socket.
    GUI_NOTIFY_TYPE_CONNECTING = 0,
    GUI_NOTIFY_TYPE_CONNECT_FAILED = 1,
    GUI_NOTIFY_TYPE_CONNECT_SUCCESS = 2,
    GUI_NOTIFY_TYPE_CURRENT_DEVICE = 3,
    GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE = 4,
    GUI_NOTIFY_TYPE_NO_DEVICE = 5,
    GUI_NOTIFY_TYPE_LINK_DOWN = 6,
    GUI_NOTIFY_TYPE_LINK_UP = 7,
    GUI_NOTIFY_TYPE_SET_NETWORK_FAIL = 8,
};
