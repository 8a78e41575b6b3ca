// The CGI socket as kbd_core serves it: start-up, framing, malformed and stalled
// clients, and the commands that only answer or prepare the upload folder.
#include "cgi_core_fixture.h"
#include "local_socket.h"
#include "test_deadline.h"

#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The len field goes in exactly as given, whatever payloadBytes is, so a request can announce more
// or less than it carries. With len CGI_HEADER_LEN + 100 and payloadBytes 10, the header promises
// 100 payload bytes and 10 zero bytes follow.
std::vector<char> requestBytes(int type, int len, size_t payloadBytes)
{
    CgiMessageHeader header = makeCgiHeader(type, 0);
    header.len = len;
    std::vector<char> bytes(sizeof header + payloadBytes, 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

// The caller owns the returned descriptor and must close it. EXPECT is used because gtest's ASSERT
// macros need a void function; a failed connect is therefore recorded and the function still runs
// to its end.
int sendRaw(const std::vector<char> &bytes)
{
    int fd = cgiConnect();
    EXPECT_GE(fd, 0);
    EXPECT_EQ(writeAllToSocket(fd, bytes.data(), bytes.size()), 0);
    return fd;
}

class CgiSocket : public CgiCore {};

} // namespace

TEST_F(CgiSocket, StartUpRestartsTheWebServerAndListensPrivately)
{
    ASSERT_TRUE(waitForCommand(WEB_SERVER_PATH)); // once the socket listens
    std::vector<std::string> commands = root.commands();
    auto stop = std::find(commands.begin(), commands.end(), "killall -9 boa");
    auto start = std::find(commands.begin(), commands.end(), "/mnt/mtd/oem/bin/boa");
    ASSERT_NE(stop, commands.end());
    ASSERT_NE(start, commands.end());
    EXPECT_LT(stop, start);
    struct stat info;
    ASSERT_EQ(::stat(root.path(CGI_SERVER_SOCKET_PATH).c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CgiSocket, AnsweringCommandsReplyWithCleanHeaders)
{
    expectReply(cgiRequest(CGI_CMD_EXPORT_DOWNLOAD), CGI_CMD_EXPORT_DOWNLOAD, 1);
    std::optional<CgiReply> query = cgiRequest(CGI_CMD_QUERY_5);
    expectReply(query, CGI_CMD_QUERY_5, 1, 0, 4);
    // An empty optional has to end the test here, since the next line dereferences it.
    ASSERT_TRUE(query);
    EXPECT_EQ(query->payload, (std::vector<char>{2, 0, 0, 0}));
    // Nothing running: a status request reports failure and stays idle.
    expectReply(cgiRequest(CGI_CMD_GET_UPGRADE_STATUS), CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPGRADE_FAILED);
    expectReply(cgiRequest(CGI_CMD_GET_UPGRADE_STATUS), CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPGRADE_FAILED);
    // A payload the command does not need is ignored.
    std::vector<char> junk(100, 'j');
    expectReply(cgiRequest(CGI_CMD_EXPORT_DOWNLOAD, junk.data(), junk.size()), CGI_CMD_EXPORT_DOWNLOAD, 1);
}

TEST_F(CgiSocket, UploadPreparationCleansTemporaryFilesAndOldPackages)
{
    root.writeFile("/tmp/cgicAB12CD", "form data");
    // This folder is not empty, so it disappears only if the removal is recursive.
    root.writeFile("/tmp/cgi-dir/inner", "x");
    root.writeFile("/tmp/upload/old.kbu", "old package");
    root.writeFile("/tmp/upload/configBackup", "kept");
    expectReply(cgiRequest(CGI_CMD_UPGRADE_UPLOAD), CGI_CMD_UPGRADE_UPLOAD, 1);
    EXPECT_FALSE(fs::exists(root.path("/tmp/cgicAB12CD")));
    EXPECT_FALSE(fs::exists(root.path("/tmp/cgi-dir")));
    EXPECT_FALSE(fs::exists(root.path("/tmp/upload/old.kbu")));
    EXPECT_EQ(root.readFile("/tmp/upload/configBackup"), "kept");
    // The service's own socket is no CGI temporary file.
    EXPECT_TRUE(fs::exists(root.path(CGI_SERVER_SOCKET_PATH)));
    // The checks above show the effect on the files; the counts pin the exact command text and
    // that one request ran each command once.
    EXPECT_EQ(countCommand("rm /tmp/cgi* -rf"), 1u);
    EXPECT_EQ(countCommand("rm /tmp/upload/*.kbu -rf"), 1u);
}

// Only the service and the web server (one user on the device) write into the folder:
// nobody else may put a settings backup there for the import to read.
TEST_F(CgiSocket, ImportPreparationMakesTheUploadFolderAndKeepsItsFiles)
{
    root.writeFile("/tmp/cgicXYZ", "form data");
    expectReply(cgiRequest(CGI_CMD_IMPORT_UPLOAD), CGI_CMD_IMPORT_UPLOAD, 1);
    EXPECT_FALSE(fs::exists(root.path("/tmp/cgicXYZ")));
    struct stat info;
    ASSERT_EQ(::stat(root.path("/tmp/upload").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    root.writeFile("/tmp/upload/old.kbu", "x");
    expectReply(cgiRequest(CGI_CMD_IMPORT_UPLOAD), CGI_CMD_IMPORT_UPLOAD, 1);
    EXPECT_TRUE(fs::exists(root.path("/tmp/upload/old.kbu")));
}

TEST_F(CgiSocket, MalformedRequestsAreClosedWithoutReply)
{
    struct Case {
        const char *what;
        int type, len;
        size_t payload;
    } cases[] = {
        {"type 0", 0, CGI_HEADER_LEN, 0},
        {"type 12", 12, CGI_HEADER_LEN, 0},
        {"factory-test command", FACTORY_CMD_KEYBOARD_INFO, CGI_HEADER_LEN, 0},
        {"negative type", -1, CGI_HEADER_LEN, 0},
        {"len below the header", CGI_CMD_QUERY_5, CGI_HEADER_LEN - 1, 0},
        {"negative len", CGI_CMD_QUERY_5, -5, 0},
        {"len above the buffer", CGI_CMD_QUERY_5, CGI_RECV_BUFFER_LEN + 1, 0},
        {"payload shorter than len", CGI_CMD_QUERY_5, CGI_HEADER_LEN + 100, 10},
        {"half a header", CGI_CMD_QUERY_5, CGI_HEADER_LEN, 0},
    };
    for (const Case &c : cases) {
        std::vector<char> bytes = requestBytes(c.type, c.len, c.payload);
        // This row holds the values of a valid request and is malformed only through the cut,
        // which is selected by its label. If the label changes here or in the table but not in
        // both, the whole header is sent and gets answered.
        if (std::strcmp(c.what, "half a header") == 0)
            bytes.resize(CGI_HEADER_LEN / 2);
        int fd = sendRaw(bytes);
        // Only the sending side is closed. The server meets the end of the stream at once instead
        // of waiting for more bytes, while a wrongly sent reply could still be read on this side.
        shutdown(fd, SHUT_WR); // nothing more comes
        EXPECT_TRUE(cgiClosedWithoutReply(fd)) << c.what;
        close(fd);
    }
    // The largest message is still served.
    std::vector<char> largest(CGI_MAX_PAYLOAD_LEN, 0);
    expectReply(cgiRequest(CGI_CMD_EXPORT_DOWNLOAD, largest.data(), largest.size()), CGI_CMD_EXPORT_DOWNLOAD, 1);
}

// Unlike malformed messages, which are dropped silently, these get a reply with result 0. The
// upgrade and parameter rows include a payload one byte short of the full size, the closest length
// that must fail. SET_MAC reports its refusal with error code 0, so the result field alone shows
// it.
TEST_F(CgiSocket, PayloadShorterThanTheCommandNeedsIsRefused)
{
    struct Case {
        int type;
        size_t payload;
        int errorCode;
    } cases[] = {
        {CGI_CMD_UPGRADE, 0, CGI_ERR_UPGRADE_FAILED},
        {CGI_CMD_UPGRADE, CGI_FILE_NAME_LEN - 1, CGI_ERR_UPGRADE_FAILED},
        {CGI_CMD_SET_PARAM, sizeof(CgiParamRecord) - 1, CGI_ERR_FAIL},
        {CGI_CMD_SET_MAC, 17, 0},
    };
    // Taken before the loop and compared after it, so a refused command that still wrote to the
    // configuration would show up.
    std::string before = root.readFile("/mnt/mtd/param/config/config.xml");
    for (const Case &c : cases) {
        std::vector<char> payload(c.payload, 'a');
        expectReply(cgiRequest(c.type, payload.data(), payload.size()), c.type, 0, c.errorCode);
    }
    EXPECT_EQ(root.readFile("/mnt/mtd/param/config/config.xml"), before);
    // No upgrade was started.
    expectReply(cgiRequest(CGI_CMD_GET_UPGRADE_STATUS), CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPGRADE_FAILED);
}

TEST_F(CgiSocket, StalledClientsDoNotBlockOthers)
{
    int silent = cgiConnect();
    ASSERT_GE(silent, 0);
    int partial = sendRaw(requestBytes(CGI_CMD_SET_MAC, CGI_HEADER_LEN + CGI_MAC_TEXT_LEN, 0));
    auto started = std::chrono::steady_clock::now();
    expectReply(cgiRequest(CGI_CMD_QUERY_5), CGI_CMD_QUERY_5, 1, 0, 4);
    EXPECT_LT(std::chrono::steady_clock::now() - started, testDeadline(std::chrono::seconds(1)));
    // Both are given up after the read timeout, without a reply.
    EXPECT_TRUE(cgiClosedWithoutReply(silent, 8000));
    EXPECT_TRUE(cgiClosedWithoutReply(partial, 8000));
    close(silent);
    close(partial);
}

TEST_F(CgiSocket, EleventhConnectionTakesTheLastSlotAndAllAreServed)
{
    std::vector<int> fds;
    for (int i = 0; i < CGI_MAX_CLIENTS + 1; ++i) {
        int fd = cgiConnect();
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    // No request may be sent before this log line appears. An early client could otherwise be
    // served and free its slot, and the extra connection would never meet a full table.
    ASSERT_TRUE(core->waitForLog("too many clients"));
    for (int fd : fds)
        ASSERT_TRUE(cgiSendRequest(fd, CGI_CMD_QUERY_5));
    // Replies are read in connection order, but the server may answer in another order, as each
    // reply waits in its own socket.
    for (int fd : fds) {
        expectReply(cgiReadReply(fd), CGI_CMD_QUERY_5, 1, 0, 4);
        close(fd);
    }
}
