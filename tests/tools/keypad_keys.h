// The keypad double's keys: which key of a terminal stands for which key of the keypad
// and joystick controller, and the controller's frames for it, built by kbd_gui's own
// frame builder (gui/serialport.h). The keypad double program and the device tests
// type with the same map.
#pragma once

#include <string>
#include <vector>

struct KeypadKey {
    const char *name;                  // "camera", "3", "right", ...
    std::vector<std::string> terminal; // what a terminal sends for it, the first one typed by the tests
    const char *label;                 // the terminal key as the key map shows it
    const char *meaning;               // what it does, for the key map
    int type, code, value, data;       // its frame
    // Held keys (the joystick, zoom, focus, iris) stay pressed while the terminal
    // repeats them; then their release frame follows: the same type and code, value
    // and data 0.
    bool held;
    // The key value (1 to 65) kbd_gui's serial link makes of the press frame: what the
    // GUI tests hand the key dispatcher when they feed keys without the link.
    int keyValue;
};

const std::vector<KeypadKey> &keypadKeys();
const KeypadKey *keypadKeyNamed(const std::string &name);
// The keys named one after the other ("camera 3 confirm"); none when a name is no key.
std::vector<const KeypadKey *> keypadKeysNamed(const std::string &names);
// Their key values one after the other; none when a name is no key.
std::vector<int> keypadKeyValues(const std::string &names);
// The names of the digit and point keys that type a number: "10.5" is "1 0 point 5";
// empty when a character is neither.
std::string keypadNumberKeys(const std::string &number);
// The key whose terminal sequence begins `typed`, its length in *used. Without one,
// *used is 0 while `typed` may still become a key (an escape sequence begun), else 1
// (a byte that stands for no key).
const KeypadKey *keypadKeyTyped(const std::string &typed, size_t *used);

std::string keypadPressFrame(const KeypadKey &key);
std::string keypadReleaseFrame(const KeypadKey &key);

// What a terminal sends for keys named one after the other ("camera 3 confirm");
// empty when a name is no key.
std::string keypadTyping(const std::string &names);
// The key map as the keypad double prints it.
std::string keypadKeyMap();
// Frame bytes as "ff 01 23 01 00 25".
std::string keypadHex(const std::string &bytes);
