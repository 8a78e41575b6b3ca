// The live view as the program builds it, against the core double: the notifications
// it is sent, the keys it is given, its status line as read back, its delayed
// displays run on demand, and the requests it made.
#pragma once

#include "core_double.h"
#include "customevent.h"
#include "realtimedialog.h"
#include "serialport.h"
#include "test_root.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

SavedDevice savedDevice(int id, const char *ip);
// Little-endian bytes as they stand in a payload.
std::string int32Bytes(int32_t value);
std::string joystickBytes(int pan, int tilt);
std::string payloadOf(const GuiWireMessage &message);

class LiveViewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window (SetUp does it once) and waits for the listener's hand-shake;
    // without a core double, for its start-up language only.
    void makeView();
    QString text(const char *objectName) const;
    bool shown(const char *objectName) const;
    QString styleOf(const char *objectName) const;

    // Sends a notification and waits until the live view has handled it.
    void notify(int type, const SavedDevice *device = nullptr);
    // Notifications 3 and 2 for the camera, and its delayed display.
    void makeReady(int id, const char *ip);
    // Runs the delayed displays that are due, in the order they were started.
    void runDelayedDisplays();
    int delayedDisplaysPending() const;

    // A key value as the keypad link hands it to the dispatcher.
    void key(int value);
    void keys(std::initializer_list<int> values);
    // Every request the live view made since the last call (in order, all of them:
    // a marker request of the test's own comes after them).
    std::vector<GuiWireMessage> sent();

    TestRoot root;
    std::unique_ptr<CoreDouble> core{new CoreDouble};
    customEvent dispatcher;
    // When a test has a keypad link, the live view is joined to it as the start-up does.
    std::unique_ptr<serialport> keypad;
    std::unique_ptr<RealtimeDialog> view;
    int handledNotifications = 0;
};

// Key values of the live view's keys (the keypad link's numbering).
enum LiveKey {
    KEY_PRESET_1 = 1,
    KEY_PRESET_2 = 2,
    KEY_CANCEL = 3,
    KEY_SEARCH_MENU = 4,
    KEY_MENU = 5,
    KEY_MENU_ALWAYS = 6,
    KEY_ZOOM_PLUS = 7,
    KEY_ZOOM_PLUS_STOP = 8,
    KEY_SET_PRESET = 11,
    KEY_CALL_PRESET = 12,
    KEY_PREVIOUS = 16,
    KEY_FOCUS_PLUS = 17,
    KEY_SET_TOUR = 21,
    KEY_CALL_TOUR = 22,
    KEY_NEXT = 26,
    KEY_IRIS_MINUS = 29,
    KEY_SET_PATTERN = 31,
    KEY_CALL_PATTERN = 32,
    KEY_DELETE = 36,
    KEY_AUTO_FOCUS = 37,
    KEY_SET_HOME = 41,
    KEY_CALL_HOME = 42,
    KEY_CAMERA = 43,
    KEY_CONFIRM = 46,
    KEY_F1 = 47,
    KEY_JOYSTICK_CENTRE = 49,
    KEY_JOYSTICK_LEFT = 50,
    KEY_JOYSTICK_RIGHT = 51,
    KEY_JOYSTICK_UP = 52,
    KEY_JOYSTICK_BUTTON = 58,
    KEY_ROCKER_PLUS = 59,
    KEY_PT_SPEED_PLUS = 62,
    KEY_PT_SPEED_MINUS = 63,
    KEY_ZOOM_SPEED_PLUS = 64,
    KEY_ZOOM_SPEED_MINUS = 65,
};
// The key value of a digit 0 to 9.
int digitKey(int digit);

struct ExpectedRequest {
    int type;
    std::string payload;
};
// The requests in order, each with its type, its len (84 and the payload), its payload
// byte for byte and every other header byte zero.
void expectRequests(const std::vector<GuiWireMessage> &requests, const std::vector<ExpectedRequest> &expected,
                    const std::string &what);
