// The real programs as a test of the whole device starts them: kbd_core in a network
// namespace of the test's own starts the real kbd_gui, whose keypad is a
// pseudo-terminal and which has the probe loaded; the frames of the controller's keys
// that such a test sends.
#pragma once

#include "gui_probe.h"
#include "kbd_core_process.h"
#include "keypad_line.h"
#include "test_root.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace ControllerKeys {
extern const std::string hello;   // what kbd_gui writes first
extern const std::string menu;    // key value 5
extern const std::string confirm; // key value 46
extern const std::string back;    // key value 3
enum Direction { LEFT = 1, RIGHT = 2, UP = 3, DOWN = 4 };
// The joystick to one side and back to the centre, `count` times.
std::string steps(Direction direction, int count = 1);
} // namespace ControllerKeys

class RealPrograms {
public:
    // Up once kbd_core serves, kbd_gui has greeted the keypad and takes its keys.
    ::testing::AssertionResult start(const std::string &netns);
    // The windows kbd_gui shows, looked at until the condition holds on them.
    bool showsUntil(const std::function<bool(std::map<std::string, ProbedWidget> &)> &condition, int timeoutMs);
    // Waits for kbd_gui's message box, which must say `text`, and answers it with OK.
    ::testing::AssertionResult answerMessageBox(const std::string &text, int timeoutMs);
    // The last look's picture of a window, as "build/screenshots/<name>.png".
    void saveScreenshot(const std::string &window, const std::string &name);

    TestRoot root;
    KeypadLine line;
    std::unique_ptr<KbdCoreProcess> core;
    std::map<std::string, ProbedWidget> shown; // the last look

private:
    std::string mProbe;
};
