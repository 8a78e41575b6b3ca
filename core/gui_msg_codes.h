// The main service's own codes for GUI traffic: the internal code of each request
// type that its queues carry (512-572) and the send codes (257-280) that the main loop
// queues for the GUI send thread, with the wire type and result each one goes out as.
#pragma once

#include "gui_protocol.h"

// What a request's payload must hold for the main service to use it.
enum GuiPayloadKind {
    GUI_PAYLOAD_NONE,        // none kept (a payload that comes is ignored)
    GUI_PAYLOAD_DEVICES,     // n x GuiDevice; no whole record counts as none
    GUI_PAYLOAD_SYSTEM,      // SystemSetting
    GUI_PAYLOAD_NETWORK,     // NetworkInfo
    GUI_PAYLOAD_NUMBER,      // one int32
    GUI_PAYLOAD_TOUR,        // OnvifPresetTour
    GUI_PAYLOAD_JOYSTICK,    // JoystickSpeed
};

struct GuiRequestInfo {
    int type;         // wire type 0-62
    const char *name; // its GUI_MSG_ name
    int code;         // internal code 512-572 for the main loop; 0 for 10 and 11
    bool hasReply;
    GuiPayloadKind payload;
};

// The request of a wire type or of an internal code; nullptr when there is none.
const GuiRequestInfo *guiRequestByType(int type);
const GuiRequestInfo *guiRequestByCode(int code);

// Send codes: what the main loop queues for the GUI send thread.
enum GuiSendCode {
    GUI_REPLY_SEARCH_SUCCESS = 257,
    GUI_REPLY_SEARCH_FAILED = 258,
    GUI_REPLY_GET_DEVICES = 259,
    GUI_REPLY_MODIFY_DEVICES = 260,
    GUI_REPLY_DELETE_DEVICES = 261,
    GUI_REPLY_ADD_DEVICES = 262,
    GUI_NOTIFY_NO_DEVICE = 263,
    GUI_NOTIFY_CONNECTING = 264,
    GUI_NOTIFY_CONNECT_FAILED = 265,
    GUI_NOTIFY_CONNECT_SUCCESS = 266,
    GUI_NOTIFY_CURRENT_DEVICE = 267,
    GUI_NOTIFY_PREV_NEXT_DEVICE = 268,
    GUI_NOTIFY_LINK_DOWN = 269,
    GUI_NOTIFY_LINK_UP = 270,
    GUI_NOTIFY_SET_NETWORK_FAIL = 271,
    GUI_REPLY_GET_SYSTEM = 272,
    GUI_REPLY_SET_SYSTEM = 273,
    GUI_REPLY_GET_NETWORK = 274,
    GUI_REPLY_SET_NETWORK = 275,
    GUI_REPLY_FACTORY_RESET = 276,
    GUI_REPLY_REBOOT = 277,
    GUI_REPLY_RESERVED_OK = 278,
    GUI_REPLY_RESERVED_FAILED = 279,
    GUI_REPLY_CONNECT_DEVICE = 280,
    // The same replies with result 0, for a change that was refused.
    GUI_REPLY_SET_NETWORK_FAILED = 281,
    GUI_REPLY_MODIFY_DEVICES_FAILED = 282,
    GUI_REPLY_DELETE_DEVICES_FAILED = 283,
    GUI_REPLY_ADD_DEVICES_FAILED = 284,
};

struct GuiSendInfo {
    int code;
    const char *name;
    bool isNotify;   // a notification on a new connection, else a reply on the request's
    int type;        // the wire type written in the header
    int result;      // 1 or 0 for replies; 0 for notifications
    bool hasPayload; // the node's data goes behind the header
};

// nullptr for a code outside both tables.
const GuiSendInfo *guiSendInfo(int code);
