// The live view joined to the keypad link as the program joins them, the controller on
// a pseudo-terminal: sequences of key and joystick frames and the requests each must
// produce at the core double, byte for byte.
#include "gui_test_support.h"
#include "keypad_line.h"
#include "live_view_support.h"
#include "test_deadline.h"

#include <chrono>
#include <cstring>

namespace {

const std::string hello = keypadBytes({0xFF, 0x80, 0x00, 0x00, 0x00, 0x80});
const std::string soundOn = keypadBytes({0xFF, 0x84, 0x00, 0x00, 0x00, 0x84});
const std::string query = keypadBytes({0xFF, 0x11, 0x00, 0x00, 0x00, 0x11});

// The controller's key code of a key value, as its key frames carry it.
int keyCode(int keyValue)
{
    static const int codes[][2] = {
        {KEY_SET_PRESET, 1}, {KEY_SET_TOUR, 9},    {KEY_PREVIOUS, 14}, {KEY_SET_PATTERN, 17}, {KEY_NEXT, 22},
        {KEY_DELETE, 30},    {KEY_ZOOM_PLUS, 7},   {KEY_F1, 39},       {KEY_CAMERA, 35},      {KEY_CONFIRM, 38},
        {44, 36},            {13, 11},             {14, 12},           {15, 13},              {23, 19},
        {24, 20},            {25, 21},             {33, 27},           {34, 28},              {35, 29},
    };
    for (const auto &code : codes) {
        if (code[0] == keyValue)
            return code[1];
    }
    return 0;
}

std::string press(int keyValue)
{
    return keypadFrame(1, keyCode(keyValue), 1);
}

std::string release(int keyValue)
{
    return keypadFrame(1, keyCode(keyValue), 0);
}

std::string digit(int d)
{
    return press(digitKey(d));
}

// A joystick frame: direction 0 (centre) to 8, pan speed in the high half of the
// data byte, tilt speed in the low half.
std::string joystick(int direction, int pan, int tilt)
{
    return keypadFrame(2, 1, direction, (pan << 4) | tilt);
}

void put(std::string &bytes, size_t offset, const void *value, size_t length)
{
    std::memcpy(&bytes[offset], value, length);
}

// The 1608 bytes of a preset tour, written field by field at the offsets the core reads.
std::string tourRecord(int32_t num, int32_t spots, const std::vector<std::tuple<int64_t, float, const char *>> &spot)
{
    std::string bytes(1608, '\0');
    put(bytes, 0, &num, 4);    // num
    put(bytes, 4, &spots, 4);  // presetNumInTour; tourName at 8 and tourToken at 40 stay zero
    for (size_t i = 0; i < spot.size(); ++i) {
        size_t base = 72 + 48 * i;
        int64_t stayTime = std::get<0>(spot[i]);
        float speed = std::get<1>(spot[i]);
        put(bytes, base, &stayTime, 8);       // stayTime
        put(bytes, base + 8, &speed, 4);      // speed
        put(bytes, base + 12, std::get<2>(spot[i]), std::strlen(std::get<2>(spot[i]))); // presetToken
    }
    return bytes;
}

struct FrameCase {
    const char *name;
    int readyId; // the camera connected before the frames
    std::vector<std::string> frames;
    std::vector<ExpectedRequest> requests;
};

std::vector<FrameCase> frameCases()
{
    return {
        {"joystick up, then centred", 3,
         {joystick(3, 5, 10), joystick(0, 0, 0)},
         {{GUI_MSG_KEY_PTZ_UP, joystickBytes(5, 10)}, {GUI_MSG_KEY_PTZ_STOP, joystickBytes(0, 0)}}},
        {"joystick right-down at full speed, then centred", 3,
         {joystick(8, 15, 15), joystick(0, 0, 0)},
         {{GUI_MSG_KEY_PTZ_RIGHT_DOWN, joystickBytes(15, 15)}, {GUI_MSG_KEY_PTZ_STOP, joystickBytes(0, 0)}}},
        {"five speed-plus frames", 3,
         {keypadFrame(7, 1, 1), keypadFrame(7, 1, 1), keypadFrame(7, 1, 1), keypadFrame(7, 1, 1), keypadFrame(7, 1, 1)},
         {{GUI_MSG_KEY_PT_SPEED_PLUS, int32Bytes(5)},
          {GUI_MSG_KEY_PT_SPEED_PLUS, int32Bytes(6)},
          {GUI_MSG_KEY_PT_SPEED_PLUS, int32Bytes(7)},
          {GUI_MSG_KEY_PT_SPEED_PLUS, int32Bytes(8)},
          {GUI_MSG_KEY_PT_SPEED_PLUS, int32Bytes(8)}}},
        {"zoom speed minus", 3, {keypadFrame(7, 2, 2)}, {{GUI_MSG_KEY_ZOOM_SPEED_MINUS, int32Bytes(3)}}},
        {"preset 12 typed and confirmed", 3,
         {press(KEY_SET_PRESET), digit(1), digit(2), press(KEY_CONFIRM)},
         {{GUI_MSG_KEY_SET_PRESET, int32Bytes(12)}}},
        {"a tour of two spots", 3,
         {press(KEY_SET_TOUR), digit(2), press(KEY_CONFIRM),                       // tour 2
          digit(5), press(KEY_CONFIRM),                                            // spot 1: preset 5
          digit(7), joystick(2, 1, 1), press(KEY_DELETE), digit(3), joystick(0, 0, 0), // spot 2: preset 7, speed 3
          joystick(2, 1, 1), press(KEY_DELETE), press(KEY_DELETE), digit(9), joystick(0, 0, 0), // stay 9
          press(KEY_SET_TOUR)},
         {{GUI_MSG_KEY_SET_CRUISE, tourRecord(2, 2, {{15, 8.0f, "5"}, {9, 3.0f, "7"}})}}},
        {"pattern 2 started and stopped", 3,
         {press(KEY_SET_PATTERN), digit(2), press(KEY_CONFIRM), press(KEY_CONFIRM)},
         {{GUI_MSG_KEY_SET_PATTERN_START, int32Bytes(2)}, {GUI_MSG_KEY_SET_PATTERN_STOP, int32Bytes(2)}}},
        {"camera 42 typed and confirmed", 3,
         {press(KEY_CAMERA), digit(4), digit(2), press(KEY_CONFIRM)},
         {{GUI_MSG_KEY_CHANGE_CAMERA, int32Bytes(42)}}},
        {"previous at ID MIN", 1, {press(KEY_PREVIOUS)}, {}},
        {"next twice before the answer", 3,
         {press(KEY_NEXT), press(KEY_NEXT)},
         {{GUI_MSG_KEY_NEXT_DEVICE, int32Bytes(3)}}},
        {"zoom key pressed and released", 3,
         {press(KEY_ZOOM_PLUS), release(KEY_ZOOM_PLUS)},
         {{GUI_MSG_KEY_ZOOM_PLUS, ""}, {GUI_MSG_KEY_ZOOM_PLUS_STOP, ""}}},
        {"zoom rocker in, then centred", 3,
         {keypadFrame(3, 1, 1), keypadFrame(3, 1, 0)},
         {{GUI_MSG_KEY_JOYSTICK_ZOOM_PLUS, ""}, {GUI_MSG_KEY_JOYSTICK_ZOOM_STOP, ""}}},
        {"F1 and the joystick button", 3,
         {press(KEY_F1), keypadFrame(4, 1, 1)},
         {{GUI_MSG_KEY_F1, ""}, {GUI_MSG_KEY_JOYSTICK_BUTTON, ""}}},
    };
}

class LiveViewKeypad : public LiveViewTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.ready());
        keypad = std::make_unique<serialport>();
        ASSERT_EQ(line.read(6), hello) << "the controller is greeted first";
        keypad->setInputState(KEYPAD_INPUT_RELEASED);
        LiveViewTest::SetUp();
        ASSERT_EQ(line.read(6), soundOn) << "the start-up sound setting";
    }

    // Sends the frames and then a query: once it is answered, every frame before it
    // has been read and its signals wait on this thread.
    void sendFrames(const std::vector<std::string> &frames)
    {
        std::string bytes;
        for (const std::string &frame : frames)
            bytes += frame;
        ASSERT_TRUE(line.send(bytes + query));
        ASSERT_EQ(line.read(6, 20000), hello);
        processEventsFor(30);
    }

    KeypadLine line;
};

} // namespace

TEST_F(LiveViewKeypad, EachFrameSequenceMakesItsRequests)
{
    for (const FrameCase &c : frameCases()) {
        makeView();
        ASSERT_EQ(line.read(6), soundOn);
        makeReady(c.readyId, "10.0.0.3");
        sendFrames(c.frames);
        expectRequests(sent(), c.requests, c.name);
    }
}

TEST_F(LiveViewKeypad, TheStopAfterABurstOfFramesReachesTheCoreWithinAPoll)
{
    makeReady(3, "10.0.0.3");
    // Each frame changes the speeds, so each is a move of its own, then the centre.
    std::string burst;
    std::vector<ExpectedRequest> expected;
    for (int i = 0; i < 150; ++i) {
        int speed = 1 + i % 15;
        burst += joystick(3, speed, 15 - speed);
        expected.push_back({GUI_MSG_KEY_PTZ_UP, joystickBytes(speed, 15 - speed)});
    }
    burst += joystick(0, 0, 0);
    expected.push_back({GUI_MSG_KEY_PTZ_STOP, joystickBytes(0, 0)});

    auto written = std::chrono::steady_clock::now();
    ASSERT_TRUE(line.send(burst));
    auto stopped = [this] {
        std::vector<GuiWireMessage> requests = core->requests();
        return !requests.empty() && requests.back().header.type == GUI_MSG_KEY_PTZ_STOP;
    };
    ASSERT_TRUE(processEventsUntil(stopped, 30000));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - written);
    // A frame a poll would take 15 s; every frame waiting at a poll, one poll and the
    // requests themselves.
    EXPECT_LT(ms.count(), testDeadlineMs(4000));
    expectRequests(sent(), expected, "the burst, in order");
}
