// The saved-camera list and camera selection through the GUI socket.
#include "device_files.h"
#include "gui_double.h"
#include "kbd_core_process.h"
#include "saved_cameras.h"
#include "test_deadline.h"
#include "wait_until.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {

GuiDevice guiDevice(int id, const char *ip, int port = 80)
{
    // The password is an unusual text so that a search of the log for it cannot match anything
    // else.
    return makeGuiDevice(id, ip, port, "admin", "Sup3r-secret");
}

// Asks the running service, not the file. No reply and no saved camera both give an empty vector,
// so a test that expects an empty list could not tell them apart.
std::vector<GuiDevice> savedDevices()
{
    std::vector<GuiDevice> devices;
    std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_ONVIF_ONVIF_GET_DEVICES);
    if (!reply)
        return devices;
    // The division drops a trailing part of a record, so the copy below stays inside both buffers.
    devices.resize(reply->payload.size() / sizeof(GuiDevice));
    std::memcpy(devices.data(), reply->payload.data(), devices.size() * sizeof(GuiDevice));
    return devices;
}

std::vector<int> ids(const std::vector<GuiDevice> &devices)
{
    std::vector<int> out;
    for (const GuiDevice &device : devices)
        out.push_back(device.id);
    return out;
}

// Returns the result field of the reply, or -1 when none came, which keeps a dropped request apart
// from an answered failure, 0. The extra bytes are zeros behind the records; with an empty list
// they are the whole payload.
int sendList(int type, const std::vector<GuiDevice> &devices, size_t extraBytes = 0)
{
    std::vector<char> payload(devices.size() * sizeof(GuiDevice) + extraBytes, 0);
    // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
    // bytes.
    if (!devices.empty())
        std::memcpy(payload.data(), devices.data(), devices.size() * sizeof(GuiDevice));
    std::optional<GuiWireMessage> reply = guiRequest(type, payload.data(), payload.size());
    return reply ? reply->header.result : -1;
}

SavedDevice deviceOf(const GuiWireMessage &message)
{
    SavedDevice device;
    std::memset(&device, 0, sizeof device);
    // A payload of any other size leaves the record zeroed, so a check of its id fails instead of
    // reading past the end.
    if (message.payload.size() == sizeof device)
        std::memcpy(&device, message.payload.data(), sizeof device);
    return device;
}

void sendNumber(int type, int32_t number)
{
    // The last argument asks for no reply, so returning does not mean the service has handled the
    // request. Tests wait for a notification, a log line or a later reply instead.
    guiRequest(type, &number, sizeof number, false);
}

class GuiDevices : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the root and the notification
    // listener exist before the service starts and outlast it.
    TestRoot root;
    GuiDouble gui;
    KbdCoreProcess core{root};
};

} // namespace

TEST_F(GuiDevices, AddModifyDeleteRoundTrip)
{
    ASSERT_TRUE(core.serving());
    // A 100-byte payload holds one whole record; the rest is ignored.
    EXPECT_EQ(sendList(GUI_MSG_ONVIF_ADD_DEVICES, {guiDevice(2, "127.0.0.2", 8080)}, 8), 1);
    // A second add joins the list of the first and does not replace it.
    EXPECT_EQ(sendList(GUI_MSG_ONVIF_ADD_DEVICES, {guiDevice(1, "127.0.0.1"), guiDevice(5, "127.0.0.5")}), 1);
    std::vector<GuiDevice> devices = savedDevices();
    // Stops the test here on a mismatch, since the checks below index the list. Highest id first
    // puts camera 2 at index 1.
    ASSERT_EQ(ids(devices), (std::vector<int>{5, 2, 1}));
    EXPECT_STREQ(devices[1].ip, "127.0.0.2");
    EXPECT_EQ(devices[1].port, 8080);
    EXPECT_STREQ(devices[1].username, "admin");
    EXPECT_STREQ(devices[1].password, "Sup3r-secret");
    EXPECT_EQ(devices[1].type, 0);

    // The id finds the record, so the camera keeps its place while its address and port change.
    EXPECT_EQ(sendList(GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, {guiDevice(2, "127.0.0.22", 81)}), 1);
    devices = savedDevices();
    ASSERT_EQ(ids(devices), (std::vector<int>{5, 2, 1}));
    EXPECT_STREQ(devices[1].ip, "127.0.0.22");

    // A 91-byte payload holds no record: answered, nothing changes.
    EXPECT_EQ(sendList(GUI_MSG_ONVIF_DELETE_SAVED_DEVICES, {}, 91), 1);
    EXPECT_EQ(sendList(GUI_MSG_ONVIF_DELETE_SAVED_DEVICES, {guiDevice(5, "")}), 1);
    EXPECT_EQ(ids(savedDevices()), (std::vector<int>{2, 1}));

    // Passwords never reach the log.
    EXPECT_EQ(core.log().find("Sup3r-secret"), std::string::npos);
}

TEST_F(GuiDevices, ResultSaysWhetherEveryRecordWasStored)
{
    ASSERT_TRUE(core.serving());
    GuiDevice longUser = guiDevice(8, "127.0.0.8");
    std::memset(longUser.username, 'u', sizeof longUser.username); // no room for its end
    // Each step on the list the steps before left; the ids listed after it.
    struct Step {
        const char *what;
        int type;
        std::vector<GuiDevice> records;
        // 1 when every record was handled, 0 when at least one was not, even if the others were.
        int result;
        std::vector<int> stored;
    } steps[] = {
        {"add, all good", GUI_MSG_ONVIF_ADD_DEVICES, {guiDevice(1, "127.0.0.1"), guiDevice(2, "127.0.0.2")}, 1, {2, 1}},
        {"add, one bad address, one port 70000", GUI_MSG_ONVIF_ADD_DEVICES,
         {guiDevice(3, "127.0.0.3"), guiDevice(4, "127.0.0.400"), guiDevice(5, "127.0.0.5", 70000)}, 0, {3, 2, 1}},
        {"add, a user name without end", GUI_MSG_ONVIF_ADD_DEVICES, {longUser}, 0, {3, 2, 1}},
        {"modify, all good", GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, {guiDevice(2, "127.0.0.22")}, 1, {3, 2, 1}},
        {"modify, one bad port", GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES,
         {guiDevice(1, "127.0.0.11"), guiDevice(3, "127.0.0.3", -1)}, 0, {3, 2, 1}},
        {"add, a second camera on a saved address", GUI_MSG_ONVIF_ADD_DEVICES, {guiDevice(6, "127.0.0.22", 8000)}, 0,
         {3, 2, 1}},
        {"add, the saved camera found at its address on another port", GUI_MSG_ONVIF_ADD_DEVICES,
         {guiDevice(2, "127.0.0.22", 8000)}, 1, {3, 2, 1}},
        {"add, numbers outside 1 to 999", GUI_MSG_ONVIF_ADD_DEVICES,
         {guiDevice(0, "127.0.0.30"), guiDevice(1000, "127.0.0.31")}, 0, {3, 2, 1}},
        {"modify onto another camera's address", GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, {guiDevice(3, "127.0.0.22")}, 0,
         {3, 2, 1}},
        {"delete, one not saved", GUI_MSG_ONVIF_DELETE_SAVED_DEVICES, {guiDevice(3, ""), guiDevice(42, "")}, 0, {2, 1}},
        {"delete, all saved", GUI_MSG_ONVIF_DELETE_SAVED_DEVICES, {guiDevice(2, "")}, 1, {1}},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(sendList(step.type, step.records), step.result) << step.what;
        std::vector<GuiDevice> devices = savedDevices();
        EXPECT_EQ(ids(devices), step.stored) << step.what;
    }
    // The records that were good are stored all the same.
    std::vector<GuiDevice> devices = savedDevices();
    ASSERT_EQ(devices.size(), 1u);
    // This address came in the batch that was answered 0 because of the bad port of camera 3.
    EXPECT_STREQ(devices[0].ip, "127.0.0.11");
}

TEST(GuiDeviceList, EverySavedCameraIsListedInOneReply)
{
    TestRoot root;
    // A full table, numbers 1 to 999, and two rows under numbers no camera has (a file
    // that the service did not write).
    std::vector<SavedCameraRow> rows = numberedCameras(0, 1000);
    // The file has to be in place before the service starts, so this test builds its own root and
    // process instead of using the fixture.
    ASSERT_TRUE(writeSavedCameras(root.path(DEVICES_DB_PATH), rows));
    KbdCoreProcess core(root);
    ASSERT_TRUE(core.serving());
    std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_ONVIF_ONVIF_GET_DEVICES);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.result, 1);
    // The length in the header counts the header itself as well as the 999 records.
    EXPECT_EQ(reply->header.len, int(GUI_HEADER_LEN + 999 * sizeof(GuiDevice)));
    ASSERT_EQ(reply->payload.size(), 999 * sizeof(GuiDevice));
    std::vector<GuiDevice> listed(999);
    std::memcpy(listed.data(), reply->payload.data(), reply->payload.size());
    // From the highest number down to 1, each with its own row.
    for (int index = 0; index < 999; ++index) {
        // The rows start at number 0, so a row's index is its number: index 0 of the reply matches
        // row 999, and index 998 matches row 1. Rows 0 and 1000 are never compared.
        const SavedCameraRow &row = rows[size_t(999 - index)];
        EXPECT_EQ(listed[size_t(index)].id, row.id);
        EXPECT_EQ(listed[size_t(index)].ip, row.ip);
        EXPECT_EQ(listed[size_t(index)].password, row.password);
    }
    // The spaces on both sides keep the search for 0 from matching the end of 1000.
    for (const char *number : {" 0 ", " 1000 "})
        EXPECT_NE(core.log().find(std::string("saved camera") + number), std::string::npos) << core.log();

    // A request still holds what the core's buffer takes: one camera changed among
    // as many records as fit.
    std::vector<GuiDevice> batch;
    // The reply runs downwards, so camera 1 is at index 998; the batch is built upwards from it.
    for (int id = 1; id <= GUI_DEVICES_PER_REQUEST; ++id)
        batch.push_back(listed[size_t(999 - id)]);
    // The changed record is the last one, so its new port in the file shows that the batch was
    // read to its end.
    batch.back().port = 8000;
    EXPECT_EQ(sendList(GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, batch), 1);
    batch.push_back(listed[0]);
    // No reply comes at all, hence -1 and not the 0 of a request that was read and failed.
    EXPECT_EQ(sendList(GUI_MSG_ONVIF_MODIFY_SAVED_DEVICES, batch), -1) << "one more: refused unread";
    std::vector<SavedCameraRow> stored = readSavedCameras(root.path(DEVICES_DB_PATH));
    // The same row count as at the start: the two rows outside 1 to 999 are left out of the list
    // but stay in the file.
    ASSERT_EQ(stored.size(), rows.size());
    EXPECT_EQ(stored[size_t(GUI_DEVICES_PER_REQUEST)].port, 8000);
}

TEST_F(GuiDevices, ChangeCameraNotifiesTheChosenCamera)
{
    ASSERT_TRUE(core.serving());
    sendList(GUI_MSG_ONVIF_ADD_DEVICES, {guiDevice(3, "127.0.0.3")});
    sendNumber(GUI_MSG_KEY_CHANGE_CAMERA, 3);
    std::optional<GuiWireMessage> current = gui.takeNotification(GUI_NOTIFY_TYPE_CURRENT_DEVICE);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->header.len, int(GUI_HEADER_LEN + sizeof(SavedDevice)));
    EXPECT_EQ(deviceOf(*current).id, 3);
    EXPECT_STREQ(deviceOf(*current).ip, "127.0.0.3");

    // An id that is not stored: that id with an empty address, and a failure at once,
    // without a connection attempt: the front end only closes the camera before.
    gui.clearNotifications();
    // Counts how often the name occurs in the log so far. The log only grows, so a test compares a
    // count from before a request with one from after it.
    auto workItems = [&] {
        std::string log = core.log();
        size_t count = 0;
        for (size_t at = log.find("setFrontEndWorkEvent"); at != std::string::npos; at = log.find("setFrontEndWorkEvent", at + 1))
            count++;
        return count;
    };
    size_t before = workItems();
    sendNumber(GUI_MSG_KEY_CHANGE_CAMERA, 9);
    current = gui.takeNotification(GUI_NOTIFY_TYPE_CURRENT_DEVICE);
    ASSERT_TRUE(current);
    // The id must be checked along with the address, because deviceOf also gives an empty address
    // for a payload of the wrong size.
    EXPECT_EQ(deviceOf(*current).id, 9);
    EXPECT_EQ(deviceOf(*current).ip[0], '\0');
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_CONNECT_FAILED));
    EXPECT_GT(workItems(), before);
    EXPECT_TRUE(core.waitForLog("changeDev: no saved camera")) << core.log();
    EXPECT_EQ(core.log().find("mIp :  \r"), std::string::npos); // no camera object made for it
}

TEST_F(GuiDevices, PreviousAndNextCamera)
{
    ASSERT_TRUE(core.serving());
    // No camera saved and none connected before.
    sendNumber(GUI_MSG_KEY_NEXT_DEVICE, 1);
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_NO_DEVICE));

    sendList(GUI_MSG_ONVIF_ADD_DEVICES, {guiDevice(1, "127.0.0.1"), guiDevice(2, "127.0.0.2"), guiDevice(5, "127.0.0.5")});
    // The number sent as the current camera and the id expected back. Camera 7 is not saved:
    // previous then gives the lowest, 1, not the nearest below it, 5, and next gives the highest,
    // 5.
    struct Case {
        int type, current, shown;
    } cases[] = {
        {GUI_MSG_KEY_NEXT_DEVICE, 2, 5},     {GUI_MSG_KEY_NEXT_DEVICE, 5, 5}, // the highest: stays
        {GUI_MSG_KEY_PREVIOUS_DEVICE, 2, 1}, {GUI_MSG_KEY_PREVIOUS_DEVICE, 1, 1},
        {GUI_MSG_KEY_PREVIOUS_DEVICE, 7, 1}, {GUI_MSG_KEY_NEXT_DEVICE, 7, 5},
    };
    for (const Case &c : cases) {
        sendNumber(c.type, c.current);
        std::optional<GuiWireMessage> shown = gui.takeNotification(GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE);
        // Every press is answered, also one at the end of the list that leads to the same camera.
        ASSERT_TRUE(shown) << c.type << " " << c.current;
        EXPECT_EQ(deviceOf(*shown).id, c.shown) << c.type << " " << c.current;
    }
}

TEST_F(GuiDevices, PreviousAndNextPauseOnlyTheCameraChange)
{
    ASSERT_TRUE(core.serving());
    // The bracket limits the count to places where the name directly follows a log prefix.
    auto changes = [&] {
        std::string log = core.log();
        size_t count = 0;
        for (size_t at = log.find("] setFrontEndWorkEvent"); at != std::string::npos;
             at = log.find("] setFrontEndWorkEvent", at + 1))
            count++;
        return count;
    };
    // Taken before the add, because saving cameras causes one change of its own. That one must be
    // seen before the presses start, or it would be counted as theirs.
    size_t started = changes();
    sendList(GUI_MSG_ONVIF_ADD_DEVICES, {guiDevice(1, "127.0.0.1"), guiDevice(2, "127.0.0.2"), guiDevice(5, "127.0.0.5")});
    // The saved cameras' change goes to the front end just after the reply.
    ASSERT_TRUE(waitUntil([&] { return changes() == started + 1; }));
    size_t before = changes();
    std::chrono::steady_clock::time_point lastPressed;
    for (int i = 0; i < 20; ++i) {
        lastPressed = std::chrono::steady_clock::now();
        // Even presses ask for the next of 2, camera 5, and odd ones for the previous, camera 1.
        // The last, number 19, is odd.
        sendNumber(i % 2 ? GUI_MSG_KEY_PREVIOUS_DEVICE : GUI_MSG_KEY_NEXT_DEVICE, 2);
    }
    auto asked = std::chrono::steady_clock::now();
    std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_SYS_GET_SYSTEM, nullptr, 0, true, 3000);
    ASSERT_TRUE(reply);
    // Half a second of waiting for each of the 20 presses would hold this reply back for 10
    // seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, testDeadline(std::chrono::seconds(1)));
    // The pause delays only the change: each press still gets its own notification.
    for (int i = 0; i < 20; ++i) {
        std::optional<GuiWireMessage> shown = gui.takeNotification(GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE, 1000);
        ASSERT_TRUE(shown) << i;
    }
    // The camera of the last press is changed to once, half a second after it (timed
    // from before the press was sent, which the service can only have handled later).
    ASSERT_TRUE(waitUntil([&] { return changes() > before; }, 3000));
    EXPECT_GE(std::chrono::steady_clock::now() - lastPressed, std::chrono::milliseconds(500));
    // Longer than the half-second pause, so a second change left over from an earlier press would
    // have shown up by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(changes(), before + 1);
    EXPECT_TRUE(core.waitForLog("mIp : 127.0.0.1 ")); // the previous of 2, pressed last
}

TEST_F(GuiDevices, PreviousWithoutListFallsBackToTheLastConnectedCamera)
{
    ASSERT_TRUE(core.serving());
    SavedDevice last;
    std::memset(&last, 0, sizeof last);
    last.id = 4;
    std::strcpy(last.ip, "127.0.0.4");
    // The file is the bare bytes of the record. The length is given because the record contains
    // zero bytes, at which a plain C string would end.
    root.writeFile(LAST_CONNECT_DEV_PATH, std::string(reinterpret_cast<char *>(&last), sizeof last));
    sendNumber(GUI_MSG_KEY_PREVIOUS_DEVICE, 4);
    std::optional<GuiWireMessage> shown = gui.takeNotification(GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE);
    ASSERT_TRUE(shown);
    EXPECT_EQ(deviceOf(*shown).id, 4);

    // A file whose address is empty counts as no camera.
    last.ip[0] = '\0';
    // The id is still 4, so it is the address that decides whether the file names a camera.
    root.writeFile(LAST_CONNECT_DEV_PATH, std::string(reinterpret_cast<char *>(&last), sizeof last));
    sendNumber(GUI_MSG_KEY_PREVIOUS_DEVICE, 4);
    EXPECT_TRUE(gui.takeNotification(GUI_NOTIFY_TYPE_NO_DEVICE));
}

TEST_F(GuiDevices, ConnectRequestIsAnsweredFirst)
{
    ASSERT_TRUE(core.serving());
    int32_t id = 1;
    std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_ONVIF_CONNECT_DEVICE, &id, sizeof id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.type, GUI_MSG_ONVIF_CONNECT_DEVICE);
    // No camera is saved in this test, so a result of 1 says that the request was taken, not that
    // a connection was made.
    EXPECT_EQ(reply->header.result, 1);
}

TEST_F(GuiDevices, ManyRequestsAtOnceAreAllServedInOrder)
{
    ASSERT_TRUE(core.serving());
    // Ten key requests queued together, then a reply request behind them.
    for (int i = 1; i <= 10; ++i)
        sendNumber(GUI_MSG_KEY_PT_SPEED_MINUS, i % 8 + 1);
    // Sent on a connection of its own after the ten, so its answer shows the last speed only if
    // they were handled first and in order.
    std::optional<GuiWireMessage> reply = guiRequest(GUI_MSG_SYS_GET_SYSTEM);
    ASSERT_TRUE(reply);
    SystemSetting setting;
    std::memcpy(&setting, reply->payload.data(), sizeof setting);
    // The numbers sent run 2 to 8, then 1, 2, 3, so the grade ends at 3. The number is the new
    // grade itself, not a step down from the old one.
    EXPECT_EQ(setting.ptspeedgrade, 10 % 8 + 1);
}
