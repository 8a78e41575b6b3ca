// The CgiServer object itself: (re)initialisation, stopping, and worker threads that
// outlive a request.
#include "cgi_client_double.h"
#include "cgi_server.h"
#include "test_root.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

// Commands are recorded but not run: no web server is started here.
class RecordOnly {
public:
    // Declare it before the server: it is then destroyed last, and the commands of the server's
    // destructor are still only recorded.
    RecordOnly() { setenv("KBD_COMMAND_RUN", "none", 1); }
    ~RecordOnly() { unsetenv("KBD_COMMAND_RUN"); }
};

} // namespace

// A second init on a live server must replace the first one's web server and thread, and requests
// must be answered after it as before.
TEST(CgiServerLifecycle, ReinitRestartsTheWebServerAndTheServerThread)
{
    TestRoot root;
    RecordOnly recordOnly;
    {
        CgiServer server;
        ASSERT_EQ(server.init(), 0);
        ASSERT_TRUE(cgiWaitForServer());
        std::optional<CgiReply> reply = cgiRequest(CGI_CMD_QUERY_5);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header.result, 1);

        ASSERT_EQ(server.init(), 0);
        ASSERT_TRUE(cgiWaitForServer());
        reply = cgiRequest(CGI_CMD_QUERY_5);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header.result, 1);
    }
    // Gone with the object: nobody answers any more.
    EXPECT_FALSE(cgiRequest(CGI_CMD_QUERY_5, nullptr, 0, 500));
    // Each init kills the old web server and starts a new one, and destruction kills it once more:
    // 2 + 2 + 1 = 5 commands.
    EXPECT_EQ(root.commands(), (std::vector<std::string>{"killall -9 boa", "/mnt/mtd/oem/bin/boa", "killall -9 boa",
                                                         "/mnt/mtd/oem/bin/boa", "killall -9 boa"}));
}

TEST(CgiServerLifecycle, TheWebServerStartsOnceTheServerListens)
{
    TestRoot root;
    // A web server that looks for the socket its CGI programs connect to.
    root.writeFile("/mnt/mtd/oem/bin/boa", "#!/bin/sh\n[ -S \"$KBD_ROOT" CGI_SERVER_SOCKET_PATH "\" ] && "
                                           "echo listening > \"$KBD_ROOT/tmp/boa.saw\"\nexit 0\n");
    ASSERT_EQ(::chmod(root.path("/mnt/mtd/oem/bin/boa").c_str(), 0755), 0);
    CgiServer server;
    ASSERT_EQ(server.init(), 0);
    EXPECT_EQ(root.readFile("/tmp/boa.saw"), "listening\n");
}

// Before init there is no handle, so stop and run return -1, while deinit has nothing to release
// and still succeeds.
TEST(CgiServerLifecycle, StopWithoutHandleFailsAndRunNeedsOne)
{
    TestRoot root;
    RecordOnly recordOnly;
    CgiServer server;
    EXPECT_EQ(server.stop(), -1);
    EXPECT_EQ(server.run(), -1);
    EXPECT_EQ(server.deinit(), 0);
}

TEST(CgiServerLifecycle, DestructionWaitsForARunningExport)
{
    // No RecordOnly here, because the script has to run. The root is declared outside the inner
    // block, so the folder outlives the server and the script can still write into it.
    TestRoot root;
    root.writeFile("/mnt/mtd/oem/bin/export.sh", "#!/bin/sh\nsleep 0.5\necho x > \"$KBD_ROOT/tmp/configBackup\"\n");
    ::chmod(root.path("/mnt/mtd/oem/bin/export.sh").c_str(), 0755);
    auto started = Clock::now();
    {
        CgiServer server;
        ASSERT_EQ(server.init(), 0);
        ASSERT_TRUE(cgiWaitForServer());
        std::optional<CgiReply> reply = cgiRequest(CGI_CMD_EXPORT);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header.errorCode, CGI_ERR_EXPORTING);
        EXPECT_EQ(server.getExportState(), EXPORT_STATE_RUNNING);
    }
    // The script sleeps 500 ms; the bound is a little lower to allow for timer differences.
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(450));
    EXPECT_EQ(root.readFile("/tmp/configBackup"), "x\n");
}

TEST(CgiServerLifecycle, UpgradeThreadBodyReportsThroughTheState)
{
    TestRoot root;
    RecordOnly recordOnly;
    CgiServer server;
    EXPECT_EQ(server.getUpgradeState(), UPGRADE_STATE_IDLE);
    // Called directly on the test's thread, without init, so the state can be read as soon as it
    // returns.
    EXPECT_EQ(server.handleUpgradeThreadBody(), -1); // no package name yet
    EXPECT_EQ(server.getUpgradeState(), UPGRADE_STATE_FAILED);
}
