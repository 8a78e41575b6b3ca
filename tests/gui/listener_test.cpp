// The notification listener on its own thread against the core double: the start-up
// hand-shake, every notification type, and what it leaves behind.
#include "core_double.h"
#include "gui_test_support.h"
#include "local_socket.h"
#include "recivethread.h"
#include "safe_strncpy.h"
#include "test_root.h"

#include <QThread>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The listener as the live view runs it: moved to a thread, its signals connected
// (queued to this thread, where they are recorded) before the thread starts.
class Listener {
public:
    Listener() : listener(new reciveThread)
    {
        listener->moveToThread(&thread);
        // The listener lives in the thread, so recive runs there once the thread starts. The
        // object is created without a parent because Qt refuses to move one that has a parent.
        QObject::connect(&thread, &QThread::started, listener, &reciveThread::recive);
        // The context object lives in the test's thread, so these lambdas run there, and only
        // while the test processes events. That is why the vectors need no lock, and why a test
        // must wait with processEventsUntil before it reads them.
        QObject::connect(listener, &reciveThread::soundSig, &context, [this](int v) { startup.push_back({"sound", v}); });
        QObject::connect(listener, &reciveThread::languageSig, &context,
                         [this](int v) { startup.push_back({"language", v}); });
        QObject::connect(listener, &reciveThread::reciveMsg, &context, [this](QString word) { words << word; });
        QObject::connect(listener, &reciveThread::reciveDevMsg, &context,
                         [this](unsigned id, int type, int port, QString ip, QString username, QString password) {
                             current.push_back({id, type, port, ip, username, password});
                         });
        QObject::connect(listener, &reciveThread::recivePreNexDevMsg, &context,
                         [this](unsigned id, int type, int port, QString ip, QString username, QString password) {
                             prevNext.push_back({id, type, port, ip, username, password});
                         });
        thread.start();
    }
    ~Listener()
    {
        // The order matters: stop is called directly from the test's thread, quit ends the event
        // loop, and wait returns once the thread has finished. Only then can the listener be
        // deleted with nothing running in it.
        listener->stop();
        thread.quit();
        thread.wait();
        delete listener;
    }

    QObject context;
    QThread thread;
    reciveThread *listener;
    struct Device {
        unsigned id;
        int type, port;
        QString ip, username, password;
    };
    // Kept as one list of name and value pairs, so that tests check the order of the two signals
    // as well as their values.
    std::vector<std::pair<std::string, int>> startup;
    QStringList words;
    std::vector<Device> current, prevNext;
};

// Builds a record whose unset bytes are all zero; the type is therefore 0, which the notification
// test expects back.
SavedDevice device(int id, const char *ip, const char *username, const char *password)
{
    SavedDevice d;
    std::memset(&d, 0, sizeof d);
    d.id = id;
    d.port = 80;
    safeCopyField(d.ip, ip);
    safeCopyField(d.username, username);
    safeCopyField(d.password, password);
    return d;
}

// The total includes the entries "." and ".." and the descriptor that opendir itself holds. These
// are the same in every call, so two results can be compared, but one alone is not the exact
// number of open files.
int openDescriptors()
{
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    while (dir && readdir(dir))
        ++count;
    if (dir)
        closedir(dir);
    return count;
}

// Tries a real connection and closes it without sending anything. A socket file that merely exists
// gives false, because nobody accepts on it.
bool listening()
{
    int fd = connectLocalSocket(GUI_CLIENT_SOCKET_PATH);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

} // namespace

TEST(Listener, AsksForTheSettingsThenAnnouncesItselfAndRelaysThem)
{
    TestRoot root;
    CoreDouble core;
    // Language 2 and sound 1 differ from each other and from the fallback of 0, so swapped or
    // missing values would show.
    core.setSystemSetting(2, 1);
    Listener l;
    ASSERT_TRUE(core.waitForRequests(2));
    std::vector<GuiWireMessage> requests = core.requests();
    EXPECT_EQ(requests[0].header.type, GUI_MSG_SYS_GET_SYSTEM);
    EXPECT_EQ(requests[1].header.type, GUI_MSG_INIT);
    for (const GuiWireMessage &request : requests)
        EXPECT_EQ(request.header.len, 84);
    ASSERT_TRUE(processEventsUntil([&] { return l.startup.size() == 2; }));
    EXPECT_EQ(l.startup, (std::vector<std::pair<std::string, int>>{{"sound", 1}, {"language", 2}}));
    struct stat status;
    ASSERT_EQ(::stat(root.path(GUI_CLIENT_SOCKET_PATH).c_str(), &status), 0);
    // The mask 077 keeps the group and other bits: mode 0600 leaves 0, while 0644 would leave 044
    // and fail.
    EXPECT_EQ(status.st_mode & 077, 0u) << "the notification socket is the user's alone";
}

TEST(Listener, StartUpSettingsFallBackToZero)
{
    SystemSetting english;
    std::memset(&english, 0, sizeof english);
    // Both values are non-zero, so a listener that used the record despite result 0 would report 1
    // instead of the expected 0.
    english.language = 1;
    english.sound = 1;
    struct Case {
        const char *name;
        bool core;
        CoreReply reply;
    };
    std::vector<Case> cases = {
        {"no core", false, CoreReply()},
        {"result 0", true, coreReply(6, 0, &english, sizeof english)},
        {"record missing", true, coreReply(6, 1, nullptr, 0, 0, 132)},
        {"record cut short", true, coreReply(6, 1, &english, 8, 0, 132)},
        {"no reply", true, CoreReply()},
    };
    for (const Case &c : cases) {
        // A new root for each case keeps the socket file of the case before out of the way.
        TestRoot root;
        std::unique_ptr<CoreDouble> core;
        if (c.core) {
            core = std::make_unique<CoreDouble>();
            core->setReply(GUI_MSG_SYS_GET_SYSTEM, c.reply);
        }
        Listener l;
        ASSERT_TRUE(processEventsUntil([&] { return l.startup.size() == 2; })) << c.name;
        EXPECT_EQ(l.startup, (std::vector<std::pair<std::string, int>>{{"sound", 0}, {"language", 0}})) << c.name;
        // Polled, since the start-up signals alone do not show that the socket is open yet.
        EXPECT_TRUE(processEventsUntil(listening)) << c.name << ": still listening";
    }
}

TEST(Listener, EachNotificationReachesItsSignal)
{
    TestRoot root;
    CoreDouble core;
    Listener l;
    ASSERT_TRUE(core.waitForRequests(2));
    // Counted after the start-up requests, so that descriptors opened once at the start are not
    // mistaken for leaked ones.
    int before = openDescriptors();

    struct Case {
        int type;
        const char *word; // nullptr: no word
    };
    // Type 2 comes again at the end, after the types that give no word and the unknown -1, to show
    // that the listener goes on relaying. The table yields four words: connfail, connsuc,
    // noconnect, connsuc.
    const Case cases[] = {{0, nullptr}, {1, "connfail"},  {2, "connsuc"},   {5, "noconnect"}, {6, nullptr},
                          {7, nullptr}, {8, nullptr},     {9, nullptr},     {-1, nullptr},    {2, "connsuc"}};
    QStringList expectedWords;
    for (const Case &c : cases) {
        ASSERT_TRUE(sendNotification(c.type)) << c.type;
        if (c.word)
            expectedWords << QString::fromLatin1(c.word);
    }
    // Notification 3, then 4 before anybody has looked at the first.
    SavedDevice first = device(7, "192.168.1.31", "admin", "secret");
    SavedDevice second = device(8, "192.168.1.65", "operator", "other");
    // No events are processed between these two sends, so both signals wait in the queue. Each
    // must carry its own device: 7 must not turn into 8 by the time it is looked at.
    ASSERT_TRUE(sendNotification(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &first, sizeof first));
    ASSERT_TRUE(sendNotification(GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE, &second, sizeof second));
    // A device notification without its whole record gives nothing.
    ASSERT_TRUE(sendNotification(GUI_NOTIFY_TYPE_CURRENT_DEVICE, &first, 40));
    // Texts that fill their fields without a terminator stay within them.
    SavedDevice full;
    // Filling the whole record with a non-zero byte leaves no stray zero that could end a text by
    // luck.
    std::memset(&full, 'A', sizeof full);
    full.id = -1;
    full.type = 0;
    full.port = 554;
    std::memset(full.ip, '9', sizeof full.ip);
    std::memset(full.username, 'u', sizeof full.username);
    std::memset(full.password, 'p', sizeof full.password);
    ASSERT_TRUE(sendNotification(GUI_NOTIFY_TYPE_PREV_NEXT_DEVICE, &full, sizeof full));
    // Sent last, its "noconnect" is the fifth word and marks the end of the series for the wait
    // below.
    ASSERT_TRUE(sendNotification(GUI_NOTIFY_TYPE_NO_DEVICE));

    ASSERT_TRUE(processEventsUntil(
        [&] { return l.words.size() == expectedWords.size() + 1 && l.prevNext.size() == 2; }));
    // Gives a surplus signal time to arrive, such as one from the 40-byte record, so that the
    // exact counts below would catch it.
    processEventsFor(200);
    EXPECT_EQ(l.words, expectedWords + QStringList{QStringLiteral("noconnect")});

    ASSERT_EQ(l.current.size(), 1u);
    const Listener::Device &dev = l.current[0];
    EXPECT_EQ(dev.id, 7u);
    EXPECT_EQ(dev.type, 0);
    EXPECT_EQ(dev.port, 80);
    EXPECT_EQ(dev.ip, QStringLiteral("192.168.1.31"));
    EXPECT_EQ(dev.username, QStringLiteral("admin"));
    EXPECT_EQ(dev.password, QStringLiteral("secret"));
    EXPECT_EQ(l.prevNext[0].ip, QStringLiteral("192.168.1.65"));
    EXPECT_EQ(l.prevNext[0].username, QStringLiteral("operator"));
    EXPECT_EQ(l.prevNext[1].id, 0xFFFFFFFFu) << "the id is unsigned";
    EXPECT_EQ(l.prevNext[1].port, 554);
    // The expected lengths, 16 and 32, are the field sizes; reading past a field would pull in
    // letters of the next one.
    EXPECT_EQ(l.prevNext[1].ip, QString(16, QLatin1Char('9')));
    EXPECT_EQ(l.prevNext[1].username, QString(32, QLatin1Char('u')));
    EXPECT_EQ(l.prevNext[1].password, QString(32, QLatin1Char('p')));

    EXPECT_LE(openDescriptors(), before) << "every notification's connection is released";
    EXPECT_TRUE(core.requests().size() == 2) << "notifications are not answered with requests";
}

TEST(Listener, AStaleSocketFileDoesNotStopIt)
{
    TestRoot root;
    // A killed GUI program leaves its socket file behind.
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address;
        std::memset(&address, 0, sizeof address);
        address.sun_family = AF_UNIX;
        safeCopyField(address.sun_path, root.path(GUI_CLIENT_SOCKET_PATH).c_str());
        // Binding creates the file, and closing the descriptor does not remove it. A later bind to
        // the same path fails while the file is there.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    // Makes sure the file left behind is really dead before the listener starts; otherwise the
    // checks below would prove nothing.
    ASSERT_FALSE(listening());
    CoreDouble core;
    Listener l;
    ASSERT_TRUE(core.waitForRequests(2)) << "the announcement follows the listening";
    ASSERT_TRUE(sendNotification(GUI_NOTIFY_TYPE_CONNECT_SUCCESS));
    EXPECT_TRUE(processEventsUntil([&] { return l.words.size() == 1; }));
}
