/*
 * Keeps one table of keypad keys and looks entries up by key name or by the bytes a terminal
 * sends. The table is built on first use and not changed afterwards, so the pointers handed out
 * stay valid and comparing two of them tells whether they mean the same key. Strings of key names
 * are resolved in one place, where a single unknown name empties the whole result, and then become
 * key values or terminal bytes. Press and release frames are both derived from the same entry's
 * numbers.
 */
#include "keypad_keys.h"

#include "serialport.h"

#include <cstdio>
#include <sstream>

namespace {

// Joystick speeds in the data byte: pan in the high half, tilt in the low half.
enum { JOYSTICK_PAN_8 = 8 << 4, JOYSTICK_TILT_8 = 8 };
// The value byte of an ordinary key's press frame; keypadReleaseFrame sends 0 in its place.
enum { PRESSED = 1 };

// The controller's key codes (its own layout; kbd_gui's key table gives them their
// key values).
enum KeyCode {
    CODE_SET_PRESET = 1,
    CODE_CALL_PRESET = 2,
    CODE_BACK = 3,
    CODE_SEARCH = 4,
    CODE_DEVICES = 5,
    CODE_MENU = 6,
    CODE_SET_TOUR = 9,
    CODE_CALL_TOUR = 10,
    CODE_PREVIOUS = 14,
    CODE_FOCUS_PLUS = 15,
    CODE_FOCUS_MINUS = 16,
    CODE_SET_PATTERN = 17,
    CODE_CALL_PATTERN = 18,
    CODE_NEXT = 22,
    CODE_IRIS_PLUS = 23,
    CODE_IRIS_MINUS = 24,
    CODE_SET_HOME = 25,
    CODE_CALL_HOME = 26,
    CODE_DELETE = 30,
    CODE_PRESET_1 = 33,
    CODE_PRESET_2 = 34,
    CODE_CAMERA = 35,
    CODE_POINT = 37,
    CODE_CONFIRM = 38,
};

// Key codes of the digits 0 to 9, and the key values kbd_gui makes of them.
const int digitCodes[10] = {36, 11, 12, 13, 19, 20, 21, 27, 28, 29};
// Both arrays are indexed by the digit itself and must stay in step: digit 3 has code 13 and key
// value 15. Neither number can be computed from the other, as preset-1 shows with code 33 and key
// value 1.
const int digitKeyValues[10] = {44, 13, 14, 15, 23, 24, 25, 33, 34, 35};

std::vector<KeypadKey> makeKeys()
{
    // Label and meaning are set together or both null. Where one line of the key map covers
    // several keys, only the first of them carries the text, as "left" does for all four arrows.
    // No terminal sequence may be the beginning of another, or the order of the entries would
    // decide which key is found. The four directions share type and code and differ in value and
    // data, so one direction can replace another without a release between them.
    std::vector<KeypadKey> keys = {
        {"left", {"\x1b[D", "\x1bOD"}, "arrows", "joystick (held while the key repeats)", KEYPAD_FRAME_JOYSTICK, 1, 1, JOYSTICK_PAN_8, true, 50},
        {"right", {"\x1b[C", "\x1bOC"}, nullptr, nullptr, KEYPAD_FRAME_JOYSTICK, 1, 2, JOYSTICK_PAN_8, true, 51},
        {"up", {"\x1b[A", "\x1bOA"}, nullptr, nullptr, KEYPAD_FRAME_JOYSTICK, 1, 3, JOYSTICK_TILT_8, true, 52},
        {"down", {"\x1b[B", "\x1bOB"}, nullptr, nullptr, KEYPAD_FRAME_JOYSTICK, 1, 4, JOYSTICK_TILT_8, true, 53},
        {"centre", {" "}, "space", "joystick back to the centre", KEYPAD_FRAME_JOYSTICK, 1, 0, 0, false, 49},
        {"button", {"o"}, "o", "joystick button", KEYPAD_FRAME_BUTTON, 1, PRESSED, 0, false, 58},
        {"confirm", {"\r", "\n"}, "Enter", "confirm (OK)", KEYPAD_FRAME_KEY, CODE_CONFIRM, PRESSED, 0, false, 46},
        {"delete", {"\x7f", "\b"}, "Backspace", "delete", KEYPAD_FRAME_KEY, CODE_DELETE, PRESSED, 0, false, 36},
        {"point", {"."}, ".", "point", KEYPAD_FRAME_KEY, CODE_POINT, PRESSED, 0, false, 45},
        {"camera", {"c"}, "c", "camera number (digits, Enter)", KEYPAD_FRAME_KEY, CODE_CAMERA, PRESSED, 0, false, 43},
        {"previous", {"["}, "[ ]", "previous / next camera", KEYPAD_FRAME_KEY, CODE_PREVIOUS, PRESSED, 0, false, 16},
        {"next", {"]"}, nullptr, nullptr, KEYPAD_FRAME_KEY, CODE_NEXT, PRESSED, 0, false, 26},
        {"call-preset", {"p"}, "p P", "call / set preset (digits, Enter)", KEYPAD_FRAME_KEY, CODE_CALL_PRESET, PRESSED, 0, false, 12},
        {"set-preset", {"P"}, nullptr, nullptr, KEYPAD_FRAME_KEY, CODE_SET_PRESET, PRESSED, 0, false, 11},
        {"preset-1", {"!"}, "! @", "go to preset 1 / 2", KEYPAD_FRAME_KEY, CODE_PRESET_1, PRESSED, 0, false, 1},
        {"preset-2", {"@"}, nullptr, nullptr, KEYPAD_FRAME_KEY, CODE_PRESET_2, PRESSED, 0, false, 2},
        {"call-tour", {"t"}, "t T", "call / set tour", KEYPAD_FRAME_KEY, CODE_CALL_TOUR, PRESSED, 0, false, 22},
        {"set-tour", {"T"}, nullptr, nullptr, KEYPAD_FRAME_KEY, CODE_SET_TOUR, PRESSED, 0, false, 21},
        {"call-pattern", {"x"}, "x X", "call / set pattern", KEYPAD_FRAME_KEY, CODE_CALL_PATTERN, PRESSED, 0, false, 32},
        {"set-pattern", {"X"}, nullptr, nullptr, KEYPAD_FRAME_KEY, CODE_SET_PATTERN, PRESSED, 0, false, 31},
        {"call-home", {"h"}, "h H", "go to / set home position", KEYPAD_FRAME_KEY, CODE_CALL_HOME, PRESSED, 0, false, 42},
        {"set-home", {"H"}, nullptr, nullptr, KEYPAD_FRAME_KEY, CODE_SET_HOME, PRESSED, 0, false, 41},
        {"zoom-in", {"+", "="}, "+ -", "zoom in / out (held)", KEYPAD_FRAME_ZOOM, 1, 1, 0, true, 59},
        {"zoom-out", {"-"}, nullptr, nullptr, KEYPAD_FRAME_ZOOM, 1, 2, 0, true, 60},
        {"focus-plus", {"f"}, "f F", "focus + / - (held)", KEYPAD_FRAME_KEY, CODE_FOCUS_PLUS, PRESSED, 0, true, 17},
        {"focus-minus", {"F"}, nullptr, nullptr, KEYPAD_FRAME_KEY, CODE_FOCUS_MINUS, PRESSED, 0, true, 19},
        {"iris-plus", {"i"}, "i I", "iris + / - (held)", KEYPAD_FRAME_KEY, CODE_IRIS_PLUS, PRESSED, 0, true, 27},
        {"iris-minus", {"I"}, nullptr, nullptr, KEYPAD_FRAME_KEY, CODE_IRIS_MINUS, PRESSED, 0, true, 29},
        {"pt-speed-down", {"<"}, "< >", "pan/tilt speed grade - / +", KEYPAD_FRAME_SPEED, 1, 0, 0, false, 63},
        {"pt-speed-up", {">"}, nullptr, nullptr, KEYPAD_FRAME_SPEED, 1, 1, 0, false, 62},
        {"zoom-speed-down", {"{"}, "{ }", "zoom speed grade - / +", KEYPAD_FRAME_SPEED, 2, 0, 0, false, 65},
        {"zoom-speed-up", {"}"}, nullptr, nullptr, KEYPAD_FRAME_SPEED, 2, 1, 0, false, 64},
        {"menu", {"m"}, "m", "menu", KEYPAD_FRAME_KEY, CODE_MENU, PRESSED, 0, false, 6},
        {"search", {"s"}, "s", "menu: search", KEYPAD_FRAME_KEY, CODE_SEARCH, PRESSED, 0, false, 4},
        {"devices", {"d"}, "d", "menu: device list", KEYPAD_FRAME_KEY, CODE_DEVICES, PRESSED, 0, false, 5},
        {"back", {"b"}, "b", "back", KEYPAD_FRAME_KEY, CODE_BACK, PRESSED, 0, false, 3},
    };
    // KeypadKey stores the bare name pointer, so the names have to be literals; text built inside
    // the loop would be gone before the table is used.
    static const char *const digitNames[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int digit = 0; digit < 10; ++digit)
        keys.push_back({digitNames[digit], {digitNames[digit]}, digit == 0 ? "0-9" : nullptr,
                        digit == 0 ? "digits" : nullptr, KEYPAD_FRAME_KEY, digitCodes[digit], PRESSED, 0, false,
                        digitKeyValues[digit]});
    return keys;
}

std::string frameBytes(int type, int code, int value, int data)
{
    // The length is passed on explicitly because frames contain zero bytes, in a release frame for
    // instance, and a plain C string would end at the first one.
    QByteArray frame = makeKeypadFrame(type, code, value, data);
    return std::string(frame.constData(), size_t(frame.size()));
}

} // namespace

const std::vector<KeypadKey> &keypadKeys()
{
    static const std::vector<KeypadKey> keys = makeKeys();
    return keys;
}

// Names match exactly and case counts: "3" and "set-preset" are names, while "P" is only what the
// terminal sends.
const KeypadKey *keypadKeyNamed(const std::string &name)
{
    for (const KeypadKey &key : keypadKeys()) {
        if (name == key.name)
            return &key;
    }
    return nullptr;
}

const KeypadKey *keypadKeyTyped(const std::string &typed, size_t *used)
{
    // Set once the typed bytes are a proper beginning of some sequence, which tells the caller to
    // wait for more instead of dropping a byte.
    bool begun = false;
    for (const KeypadKey &key : keypadKeys()) {
        for (const std::string &sequence : key.terminal) {
            // Only the front of the input is compared, so "\x1b[D3" gives "left" with 3 bytes used
            // and leaves the "3" for the next call.
            if (typed.compare(0, sequence.size(), sequence) == 0) {
                *used = sequence.size();
                return &key;
            }
            // The comparison the other way round: "\x1b" and "\x1b[" begin an arrow sequence and
            // end with *used 0, while "\x1bz" begins none and ends with 1, giving up the escape
            // alone. Empty input begins every sequence, so it also gives 0.
            begun = begun || sequence.compare(0, typed.size(), typed) == 0;
        }
    }
    *used = begun ? 0 : 1;
    return nullptr;
}

std::vector<const KeypadKey *> keypadKeysNamed(const std::string &names)
{
    std::istringstream words(names);
    std::vector<const KeypadKey *> keys;
    for (std::string name; words >> name;) {
        const KeypadKey *key = keypadKeyNamed(name);
        // Keys found before the unknown name are dropped too, so a misspelt name never leads to
        // half a key sequence. An empty string of names gives the same empty result.
        if (!key)
            return {};
        keys.push_back(key);
    }
    return keys;
}

std::vector<int> keypadKeyValues(const std::string &names)
{
    std::vector<int> values;
    for (const KeypadKey *key : keypadKeysNamed(names))
        values.push_back(key->keyValue);
    return values;
}

std::string keypadNumberKeys(const std::string &number)
{
    std::string names;
    for (char typed : number) {
        // Only the characters are checked, not the form of the number: "1..2" passes as "1 point
        // point 2".
        if (typed != '.' && (typed < '0' || typed > '9'))
            return std::string();
        if (!names.empty())
            names += ' ';
        names += typed == '.' ? std::string("point") : std::string(1, typed);
    }
    return names;
}

std::string keypadPressFrame(const KeypadKey &key)
{
    return frameBytes(key.type, key.code, key.value, key.data);
}

// Meant for entries marked held. For a joystick direction the result equals the press frame of
// "centre"; for "pt-speed-up" it would equal the press frame of "pt-speed-down", which is a key
// press of its own.
std::string keypadReleaseFrame(const KeypadKey &key)
{
    return frameBytes(key.type, key.code, 0, 0);
}

std::string keypadTyping(const std::string &names)
{
    std::string typed;
    // Every entry needs at least one terminal sequence for front() to be valid. "camera 3 confirm"
    // becomes "c3\r".
    for (const KeypadKey *key : keypadKeysNamed(names))
        typed += key->terminal.front();
    return typed;
}

std::string keypadKeyMap()
{
    std::string map;
    for (const KeypadKey &key : keypadKeys()) {
        if (!key.label)
            continue;
        // A longer line would be cut by snprintf and lose its newline, so labels and meanings have
        // to fit in here.
        char line[128];
        std::snprintf(line, sizeof line, "  %-10s %s\n", key.label, key.meaning);
        map += line;
    }
    return map;
}

std::string keypadHex(const std::string &bytes)
{
    std::string text;
    // Taken as unsigned so that 0xff prints as "ff" and is not sign-extended to a negative number
    // first.
    for (unsigned char byte : bytes) {
        // Exactly enough for a space, two digits and the terminating zero.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02x", text.empty() ? "" : " ", byte);
        text += hex;
    }
    return text;
}
