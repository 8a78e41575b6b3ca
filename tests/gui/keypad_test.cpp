// The serial keypad link against a pseudo-terminal: the greeting, the frames of the
// controller's protocol, split and broken frames, the held-back start and the sound.
#include "customevent.h"
#include "gui_test_support.h"
#include "keypad_keys.h"
#include "keypad_line.h"
#include "serialport.h"
#include "test_root.h"

#include <QMetaObject>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

const std::string hello = keypadBytes({0xFF, 0x80, 0x00, 0x00, 0x00, 0x80});
// The keypad's question, used below as an end marker: the link answers it with the same six bytes
// as its greeting.
const std::string query = keypadBytes({0xFF, 0x11, 0x00, 0x00, 0x00, 0x11});

// Both signals are turned into text so that one list can hold them in the order they arrived.
std::string key(int value)
{
    return "key " + std::to_string(value);
}

std::string speed(int pan, int tilt)
{
    return "speed " + std::to_string(pan) + " " + std::to_string(tilt);
}

// Gives each test a fresh link on its own pseudo-terminal, already greeted and with its input
// released. The link is declared last and so is destroyed first, while the line and the receiver
// of its signals still exist.
class KeypadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.ready());
        link = std::make_unique<serialport>();
        // The receiver object lives in the GUI thread, so signals raised on the link's thread are
        // queued and reach the list when the test runs events.
        QObject::connect(link.get(), &serialport::sendSignal, &context,
                         [this](int value) { emitted.push_back(key(value)); });
        QObject::connect(link.get(), &serialport::speed, &context,
                         [this](int pan, int tilt) { emitted.push_back(speed(pan, tilt)); });
        // The greeting must be taken off the line here, or the first sendAndSettle would mistake
        // it for the answer to its query and return too early.
        ASSERT_EQ(line.read(6), hello) << "the controller is greeted first";
        // Until this call, incoming bytes stay unread in the port and no query would be answered.
        link->setInputState(KEYPAD_INPUT_RELEASED);
    }

    // Sends the bytes and then a query: its answer shows that everything before it
    // has been read; the signals of those frames are then in the GUI thread's queue.
    std::vector<std::string> sendAndSettle(const std::string &bytes, int timeoutMs = 20000)
    {
        // Each call returns what its own bytes produced, not what earlier calls left behind.
        emitted.clear();
        EXPECT_TRUE(line.send(bytes + query));
        EXPECT_EQ(line.read(6, timeoutMs), hello);
        // Runs the queued signal deliveries; without it the list would still be empty.
        processEventsFor(50);
        return emitted;
    }

    TestRoot root;
    KeypadLine line;
    QObject context;
    std::vector<std::string> emitted;
    // Held by pointer so that it is built after the line is known to be ready, and so that a test
    // can destroy it early.
    std::unique_ptr<serialport> link;
};

struct FrameCase {
    std::string frame;
    std::vector<std::string> emits;
    // Written after a pause of several polls, when the controller's line went quiet
    // in the middle of a frame.
    std::string afterPause = {};
};

std::vector<FrameCase> frameTable()
{
    std::vector<FrameCase> table = {
        // The first joystick frame; code 2 gives no key but its speeds.
        {keypadBytes({0xFF, 0x02, 0x02, 0x03, 0x5A, 0x61}), {speed(5, 10)}},
        {keypadFrame(2, 1, 0, 0x00), {speed(0, 0), key(49)}},
        {keypadBytes({0xFF, 0x02, 0x01, 0x03, 0x5A, 0x60}), {speed(5, 10), key(52)}},
        {keypadBytes({0xFF, 0x02, 0x01, 0x03, 0x5A, 0x60}), {}}, // unchanged: nothing
        {keypadFrame(2, 1, 3, 0x5B), {speed(5, 11), key(52)}},
        {keypadBytes({0xFF, 0x02, 0x01, 0x08, 0xFF, 0x0A}), {speed(15, 15), key(57)}}, // sum 266
        {keypadFrame(2, 1, 1, 0x11), {speed(1, 1), key(50)}},
        {keypadFrame(2, 1, 2, 0x11), {speed(1, 1), key(51)}},
        {keypadFrame(2, 1, 4, 0x11), {speed(1, 1), key(53)}},
        {keypadFrame(2, 1, 5, 0x11), {speed(1, 1), key(54)}},
        {keypadFrame(2, 1, 6, 0x11), {speed(1, 1), key(55)}},
        {keypadFrame(2, 1, 7, 0x11), {speed(1, 1), key(56)}},
        {keypadFrame(2, 1, 9, 0x11), {speed(1, 1)}}, // no such direction
        {keypadFrame(3, 1, 1), {key(59)}},
        {keypadFrame(3, 1, 2), {key(60)}},
        {keypadFrame(3, 1, 0), {key(61)}},
        {keypadFrame(3, 1, 7), {key(61)}},
        {keypadFrame(3, 2, 1), {}},
        {keypadFrame(4, 1, 1), {key(58)}},
        {keypadFrame(4, 1, 0), {}},
        {keypadFrame(7, 1, 1), {key(62)}},
        {keypadFrame(7, 1, 0), {key(63)}},
        {keypadFrame(7, 2, 1), {key(64)}},
        {keypadFrame(7, 2, 2), {key(65)}},
        {keypadFrame(7, 3, 1), {}},
        {keypadFrame(8, 0, 0), {}},
        {keypadBytes({0xFF, 0x05, 0x00, 0x00, 0x00, 0x05}), {}},
        {keypadFrame(6, 1, 1), {}},
        {keypadFrame(9, 1, 1), {}},
        {keypadFrame(16, 1, 1), {}},
        {keypadFrame(18, 1, 1), {}},
        {keypadFrame(0, 1, 1), {}},
        {keypadBytes({0xFF, 0x01, 0x07, 0x01, 0x00, 0x0A}), {}}, // wrong checksum
        {keypadFrame(1, 7, 2), {}},
        {keypadFrame(1, 41, 1), {}},
        // The start of a frame whose rest was lost, then a whole frame: joined, the two
        // would pass the checksum and the real frame would be lost.
        {keypadBytes({0xFF, 0x01, 0x21}), {key(2)}, keypadFrame(1, 34, 1)},
        {keypadBytes({0xFF, 0x01, 0x01, 0x00}), {key(7)}, keypadFrame(1, 7, 1)},
    };
    // The key codes: pressed, and released for the eight that report it.
    const int pressed[41] = {0,  11, 12, 3,  4,  5,  6,  7,  9,  21, 22, 13, 14, 15, 16, 17, 19, 31, 32, 23, 24,
                             25, 26, 27, 29, 41, 42, 33, 34, 35, 36, 37, 39, 1,  2,  43, 44, 45, 46, 47, 48};
    const int released[41] = {0, 0, 0, 0, 0, 0, 0, 8, 10, 0, 0, 0, 0, 0, 0, 18, 20, 0, 0, 0, 0,
                              0, 0, 28, 30, 0, 0, 0, 0, 0, 0, 38, 40, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int code = 1; code <= 40; ++code) {
        table.push_back({keypadFrame(1, code, 1), {key(pressed[code])}});
        table.push_back({keypadFrame(1, code, 0), released[code] ? std::vector<std::string>{key(released[code])}
                                                                 : std::vector<std::string>{}});
    }
    return table;
}

} // namespace

TEST_F(KeypadTest, EveryFrameOfTheProtocolGivesItsKeyValueAndSpeeds)
{
    std::string bytes;
    std::vector<std::string> expected;
    for (const FrameCase &c : frameTable()) {
        expected.insert(expected.end(), c.emits.begin(), c.emits.end());
        if (c.afterPause.empty()) {
            bytes += c.frame;
            continue;
        }
        // The query's answer shows that the poll which finds the piece has come; the
        // line then stays quiet for the polls after it.
        ASSERT_TRUE(line.send(bytes + query + c.frame));
        ASSERT_EQ(line.read(6, 20000), hello);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        bytes = c.afterPause;
    }
    // The signals of the earlier writes wait in this thread's queue with the others.
    EXPECT_EQ(sendAndSettle(bytes), expected);
}

// The tests that feed keys by name without the link hand over the key map's key values:
// each must be the one the link makes of the key's frame. (Each joystick key of the map
// moves the joystick from where the key before it left it.)
TEST_F(KeypadTest, EveryKeyOfTheKeyMapGivesItsKeyValue)
{
    std::string bytes;
    std::vector<std::string> expected;
    for (const KeypadKey &mapped : keypadKeys()) {
        bytes += keypadPressFrame(mapped);
        expected.push_back(key(mapped.keyValue));
    }
    std::vector<std::string> keys;
    for (const std::string &signal : sendAndSettle(bytes)) {
        if (signal.compare(0, 4, "key ") == 0)
            keys.push_back(signal);
    }
    EXPECT_EQ(keys, expected);
}

TEST_F(KeypadTest, KeyValuesBecomeTheEventsOfTheModule)
{
    customEvent dispatcher;
    // A second receiver beside the fixture's own, joining the link to the dispatcher so that
    // frames travel the whole way to events.
    QObject::connect(link.get(), &serialport::sendSignal, &dispatcher, &customEvent::getKey);
    EventRecorder recorder;
    customEvent::moudle = QStringLiteral("realtime");
    // The dispatcher looks at the module when the key is delivered, so each batch has to settle
    // before the name changes. Here direction 3 gives key 52 and event 328, and code 3 gives key 3
    // and event 259.
    sendAndSettle(keypadFrame(2, 1, 3, 0x33) + keypadFrame(1, 3, 1));
    customEvent::moudle = QStringLiteral("message");
    sendAndSettle(keypadFrame(2, 1, 4, 0x33) + keypadFrame(1, 38, 1));
    customEvent::moudle = QStringLiteral("device");
    // The directions in the three batches differ (3, 4, 1), so no joystick frame is dropped as
    // unchanged. These give keys 50, 3 and 59, hence 514, 517 and 343.
    sendAndSettle(keypadFrame(2, 1, 1, 0x33) + keypadFrame(1, 3, 1) + keypadFrame(3, 1, 1));
    EXPECT_EQ(recorder.types, (std::vector<int>{328, 259, 529, 530, 514, 517, 343}));
}

TEST_F(KeypadTest, AFrameSplitAcrossReadsIsPutTogether)
{
    std::string press = keypadFrame(1, 7, 1);
    ASSERT_TRUE(line.send(press.substr(0, 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The first two bytes must be kept until the other four arrive; dropping them would leave a
    // tail without a start byte and no key.
    EXPECT_EQ(sendAndSettle(press.substr(2)), std::vector<std::string>{key(7)}) << "within one poll";

    std::string release = keypadFrame(1, 7, 0);
    ASSERT_TRUE(line.send(release.substr(0, 4)));
    // A longer pause than above, so the unfinished frame has to survive polls that bring no new
    // bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(350)); // several polls
    EXPECT_EQ(sendAndSettle(release.substr(4)), std::vector<std::string>{key(8)}) << "across polls";
}

TEST_F(KeypadTest, ReadingResynchronisesOnTheStartByteAfterGarbage)
{
    // Noise, then the start of a frame that never ends, then a zoom release: the
    // release must not be lost, or the camera would go on zooming.
    std::string bytes = keypadBytes({0x00, 0x12, 0x34}) + keypadBytes({0xFF, 0x03, 0x01}) + keypadFrame(3, 1, 0);
    // Taken as one frame, FF 03 01 FF 03 01 fails its checksum (the sum ends in 06, not 01).
    // Discarding all six bytes would swallow the start of the release, so the search has to resume
    // at the second FF.
    EXPECT_EQ(sendAndSettle(bytes), std::vector<std::string>{key(61)});
    // Each extra FF could itself be a start byte; the last one is the real start, and code 33
    // gives key 1.
    EXPECT_EQ(sendAndSettle(keypadBytes({0xFF, 0xFF, 0xFF}) + keypadFrame(1, 33, 1)), std::vector<std::string>{key(1)});
}

TEST_F(KeypadTest, FramesBeforeTheInputIsReleasedWaitInThePort)
{
    // Takes back the release done in SetUp, so the link stops reading again.
    link->setInputState(KEYPAD_INPUT_SHOWN);
    ASSERT_TRUE(line.send(keypadFrame(1, 9, 1) + query));
    // An answered query would put bytes on the line, so silence shows that the frame ahead of it
    // is unread too.
    EXPECT_TRUE(line.silentFor(400)) << "the query is not read yet";
    processEventsFor(50);
    EXPECT_TRUE(emitted.empty());
    link->setInputState(KEYPAD_INPUT_RELEASED);
    // The answer comes after the waiting key frame has been read, so one more run of events is
    // enough to deliver key 21.
    EXPECT_EQ(line.read(6), hello);
    processEventsFor(50);
    EXPECT_EQ(emitted, std::vector<std::string>{key(21)});
}

TEST_F(KeypadTest, TheSoundSettingBecomesItsFrame)
{
    // The unknown value 2 goes last, so the silence after the two expected frames can be put down
    // to it.
    for (int sound : {1, 0, 2}) // queued to the link's thread, as from the live view
        QMetaObject::invokeMethod(link.get(), "setSound", Qt::QueuedConnection, Q_ARG(int, sound));
    // The setting is copied into the third byte: 1 turns the sound off and 0 turns it on.
    EXPECT_EQ(line.read(6), keypadBytes({0xFF, 0x84, 0x01, 0x00, 0x00, 0x85}));
    EXPECT_EQ(line.read(6), keypadBytes({0xFF, 0x84, 0x00, 0x00, 0x00, 0x84}));
    EXPECT_TRUE(line.silentFor(300)) << "no frame for an unknown setting";
}

TEST_F(KeypadTest, TheLineIsUnlockedWhenTheLinkGoes)
{
    std::string lock = KeypadLine::lockFileFor(line.devicePathName());
    struct stat status;
    // Proves that the lock file name is right; with a wrong name the check after the reset would
    // pass without showing anything.
    EXPECT_EQ(::stat(lock.c_str(), &status), 0) << "Qt locks the line as " << lock;
    // Destroys the link ahead of the fixture's own clean-up, while the line still exists, so the
    // missing file is the link's doing.
    link.reset();
    EXPECT_NE(::stat(lock.c_str(), &status), 0);
}
