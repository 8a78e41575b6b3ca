/*
 * Runs the live view window for a test: it builds it, feeds it key values and core notifications,
 * and hands back the requests it wrote. A notification reaches the window through its listener,
 * whose signals also raise handledNotifications, and notify() waits on that counter. Keys go
 * straight into the dispatcher. Requests gather in the core double until sent() takes them.
 * Delayed displays are timers found by name under the window and made to fire at once. makeView()
 * has to come first, since the reading helpers work on the window it creates.
 */
#include "live_view_support.h"

#include "gui_double.h"
#include "gui_test_support.h"
#include "keypad_keys.h"
#include "recivethread.h"
#include "safe_strncpy.h"
#include "startup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <cstring>

SavedDevice savedDevice(int id, const char *ip)
{
    SavedDevice device;
    // notify() sends the struct as raw bytes, so padding and fields not set below must be zero and
    // not stack leftovers.
    std::memset(&device, 0, sizeof device);
    device.id = id;
    device.port = 80;
    safeCopyField(device.ip, ip);
    safeCopyField(device.username, "admin");
    safeCopyField(device.password, "admin123");
    return device;
}

std::string int32Bytes(int32_t value)
{
    std::string bytes(4, '\0');
    // Low byte first whatever the host's order: 258 gives 02 01 00 00. The unsigned cast makes a
    // negative value shift in zeros, so -1 gives four FF bytes.
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = char((uint32_t(value) >> (8 * i)) & 0xFF);
    return bytes;
}

std::string joystickBytes(int pan, int tilt)
{
    return int32Bytes(pan) + int32Bytes(tilt);
}

std::string payloadOf(const GuiWireMessage &message)
{
    // Copies by length, so zero bytes inside a payload survive and the number 3 stays four
    // characters long.
    return std::string(message.payload.begin(), message.payload.end());
}

int digitKey(int digit)
{
    const KeypadKey *key = keypadKeyNamed(std::to_string(digit));
    return key ? key->keyValue : 0;
}

void LiveViewTest::SetUp()
{
    makeView();
}

void LiveViewTest::TearDown()
{
    // The window goes while the keypad link, the dispatcher and the core double still exist.
    view.reset();
    keypad.reset();
}

void LiveViewTest::makeView()
{
    // Assignment alone would build the new window before destroying the old one; the reset keeps
    // two from existing at once.
    view.reset();
    view = std::make_unique<RealtimeDialog>();
    // As the start-up joins them: the language reaches every window as an event.
    if (keypad) {
        // The keypad and the dispatcher outlive the window: joined once, not per window.
        QObject::disconnect(keypad.get(), &serialport::sendSignal, &dispatcher, &customEvent::getKey);
        connectStartUp(keypad.get(), &dispatcher, view.get());
    } else {
        QObject::connect(view.get(), &RealtimeDialog::languageSig, &dispatcher, &customEvent::reTranslateAllUi);
    }
    bool languageSet = false;
    QObject::connect(view.get(), &RealtimeDialog::languageSig, view.get(), [&languageSet] { languageSet = true; });
    // Connected after the live view's own: when these run, the live view has acted.
    auto count = [this] { ++handledNotifications; };
    QObject::connect(view->listener(), &reciveThread::reciveMsg, view.get(), count);
    QObject::connect(view->listener(), &reciveThread::reciveDevMsg, view.get(), count);
    QObject::connect(view->listener(), &reciveThread::recivePreNexDevMsg, view.get(), count);
    view->show();
    if (core) {
        ASSERT_TRUE(core->takeRequest(GUI_MSG_INIT)) << "the listener announces itself";
    }
    ASSERT_TRUE(processEventsUntil([&] { return languageSet; })) << "the start-up language";
    // The lambda refers to a local of this function, so it must be gone before the language
    // changes again. The dispatcher's connection has another receiver and stays.
    QObject::disconnect(view.get(), &RealtimeDialog::languageSig, view.get(), nullptr);
    if (core)
        core->clearRequests();
}

QString LiveViewTest::text(const char *objectName) const
{
    // A name that is no label is taken as a line edit; it must exist as one of the two.
    if (auto *label = view->findChild<QLabel *>(QLatin1String(objectName)))
        return label->text();
    return view->findChild<QLineEdit *>(QLatin1String(objectName))->text();
}

bool LiveViewTest::shown(const char *objectName) const
{
    // Qt counts a widget as visible only while its parents are, so with the window hidden this is
    // false for its fields.
    return view->findChild<QWidget *>(QLatin1String(objectName))->isVisible();
}

QString LiveViewTest::styleOf(const char *objectName) const
{
    return view->findChild<QWidget *>(QLatin1String(objectName))->styleSheet();
}

void LiveViewTest::notify(int type, const SavedDevice *device)
{
    // The counter runs on across windows, so the wait compares with its value just before sending.
    int before = handledNotifications;
    ASSERT_TRUE(sendNotification(type, device, device ? sizeof *device : 0));
    ASSERT_TRUE(processEventsUntil([&] { return handledNotifications > before; })) << "notification " << type;
}

void LiveViewTest::makeReady(int id, const char *ip)
{
    SavedDevice device = savedDevice(id, ip);
    // The device goes first: the success that follows has no number or address of its own.
    notify(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &device);
    notify(GUI_NOTIFY_TYPE_CONNECT_SUCCESS);
    runDelayedDisplays();
    ASSERT_TRUE(view->cameraReady());
    ASSERT_EQ(view->currentDeviceId(), id);
}

namespace {

QList<QTimer *> pendingDisplays(const RealtimeDialog &view)
{
    QList<QTimer *> pending;
    for (QTimer *timer : view.findChildren<QTimer *>(QLatin1String(RealtimeDialog::delayedDisplayName),
                                                     Qt::FindDirectChildrenOnly)) {
        if (timer->isActive())
            pending << timer;
    }
    return pending;
}

} // namespace

void LiveViewTest::runDelayedDisplays()
{
    // One at a time, the oldest first, as their times would have come.
    for (QList<QTimer *> pending = pendingDisplays(*view); !pending.isEmpty(); pending = pendingDisplays(*view)) {
        // The timer may be deleted once it has fired; the QPointer then turns null and the wait
        // ends.
        QPointer<QTimer> first = pending.front();
        first->start(0);
        ASSERT_TRUE(processEventsUntil([&] { return !first || !first->isActive(); }));
    }
}

int LiveViewTest::delayedDisplaysPending() const
{
    return pendingDisplays(*view).size();
}

void LiveViewTest::key(int value)
{
    dispatcher.getKey(value);
}

void LiveViewTest::keys(std::initializer_list<int> values)
{
    for (int value : values)
        key(value);
}

std::vector<GuiWireMessage> LiveViewTest::sent()
{
    if (!core)
        return {};
    // The core double serves one connection after the other: once the marker is in,
    // everything the live view wrote before it is too.
    guiRequest(GUI_MSG_RESERVED_12, nullptr, 0, false);
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT.
    EXPECT_TRUE(core->takeRequest(GUI_MSG_RESERVED_12));
    std::vector<GuiWireMessage> requests = core->requests();
    core->clearRequests();
    return requests;
}

void expectRequests(const std::vector<GuiWireMessage> &requests, const std::vector<ExpectedRequest> &expected,
                    const std::string &what)
{
    std::string types;
    for (const GuiWireMessage &request : requests)
        types += std::to_string(request.header.type) + " ";
    // Must stop here on a mismatch, as the loop indexes both lists by the same number.
    ASSERT_EQ(requests.size(), expected.size()) << what << ": sent " << types;
    for (size_t i = 0; i < expected.size(); ++i) {
        const GuiMessageHeader &header = requests[i].header;
        EXPECT_EQ(header.type, expected[i].type) << what << " #" << i;
        EXPECT_EQ(header.len, int32_t(GUI_HEADER_LEN + expected[i].payload.size())) << what << " #" << i;
        EXPECT_EQ(payloadOf(requests[i]), expected[i].payload) << what << " #" << i;
        // A header rebuilt from the same type and len differs from the received one only if some
        // other byte is not zero.
        GuiMessageHeader zero = makeGuiHeader(header.type, header.len - GUI_HEADER_LEN);
        EXPECT_EQ(std::memcmp(&zero, &header, sizeof header), 0) << what << " #" << i << ": header bytes";
    }
}
