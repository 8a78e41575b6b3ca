// The socket client in this process: the wait for the reply and the sends on
// connections whose server has gone, and the query values of the command programs.
#include "cgi_socket.h"
#include "url_encoded.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected pair that stands in for a connection to a server: the code under test gets fds[0],
// the test plays the server on fds[1]. Both ends are closed with the object unless closeServer()
// was there first.
struct SocketPair {
    // EXPECT and not ASSERT, because a fatal assertion returns from its function, which a
    // constructor does not allow.
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
    ~SocketPair()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    void closeServer()
    {
        ::close(fds[1]);
        // Marks the end as closed, so the destructor does not close the same number again when it
        // may already belong to another descriptor.
        fds[1] = -1;
    }
    int client() const { return fds[0]; }
    int server() const { return fds[1]; }
    int fds[2] = {-1, -1};
};

// Builds the result of a wait by hand, so that the answer tables can be checked without a
// connection.
CgiReplyWait outcome(CgiOutcome what, int result = 0, int errorCode = 0)
{
    CgiReplyWait wait;
    wait.outcome = what;
    wait.header = makeCgiHeader(CGI_CMD_EXPORT, 0, result, errorCode);
    return wait;
}

} // namespace

// The outcomes no real server makes a program meet: the wait itself failing, and the
// columns of the table around it.
TEST(CgiSocketClient, AnswerTablesOfThePrograms)
{
    // The order has to match the columns of answers below, since the loop uses one index for both.
    const CgiAnswerTable *tables[] = {&cgiSettingsAnswers, &cgiCommandAnswers, &cgiExportAnswers,
                                      &cgiUpgradeStatusAnswers};
    // The same outcome reads differently per table. A timeout is -1 for settings and -3 for the
    // others; a refusal with CGI_ERR_EXPORTING is 2 for the export alone, one with
    // CGI_ERR_UPDATING is 1 for the upgrade status alone.
    struct Case {
        CgiReplyWait wait;
        int answers[4]; // settings, command, export, upgrade status
    } cases[] = {
        {outcome(CGI_OUTCOME_CONNECT_FAILED), {-1, -1, -1, -1}},
        {outcome(CGI_OUTCOME_SEND_FAILED), {-1, -1, -1, -1}},
        {outcome(CGI_OUTCOME_WAIT_FAILED), {-1, -2, -2, -2}},
        {outcome(CGI_OUTCOME_TIMEOUT), {-1, -3, -3, -3}},
        {outcome(CGI_OUTCOME_NO_REPLY), {-1, -1, -1, -1}},
        {outcome(CGI_OUTCOME_REFUSED, 0, CGI_ERR_EXPORTING), {-1, -1, 2, -1}},
        {outcome(CGI_OUTCOME_REFUSED, 0, CGI_ERR_UPDATING), {-1, -1, -1, 1}},
        {outcome(CGI_OUTCOME_SUCCESS, 1), {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cgiAnswerFor(*tables[i], c.wait), c.answers[i]) << "outcome " << c.wait.outcome << " table " << i;
    }
    // Only -1 makes the program exit with a failure; -2 and -3 are reported in the answer while
    // the exit status stays 0.
    for (int answer : {-1, -2, -3, 0, 1, 2})
        EXPECT_EQ(cgiExitStatus(answer), answer == -1 ? -1 : 0) << answer;
}

TEST(CgiSocketClient, AWaitOnADescriptorThatIsNoneFails)
{
    // Outlives the pair on purpose: once the inner block has closed it, the number names no open
    // descriptor, as nothing is opened before the wait.
    int fd;
    {
        SocketPair pair;
        fd = pair.client();
    } // closed
    EXPECT_EQ(waitCgiReply(fd).outcome, CGI_OUTCOME_WAIT_FAILED);
}

TEST(CgiSocketClient, ReplyHeaderReadWholeOrNotAtAll)
{
    CgiMessageHeader reply = makeCgiHeader(CGI_CMD_EXPORT, 0, 0, CGI_ERR_EXPORTING);
    const char *bytes = reinterpret_cast<const char *>(&reply);
    {
        SocketPair pair; // in two writes, both there before the wait
        ASSERT_EQ(::write(pair.server(), bytes, 10), 10);
        ASSERT_EQ(::write(pair.server(), bytes + 10, sizeof reply - 10), ssize_t(sizeof reply - 10));
        CgiReplyWait wait = waitCgiReply(pair.client());
        EXPECT_EQ(wait.outcome, CGI_OUTCOME_REFUSED);
        EXPECT_EQ(wait.header.errorCode, CGI_ERR_EXPORTING);
    }
    {
        SocketPair pair; // cut short by the server's close
        // 147 bytes fall short of a whole header, so the stream ends too early. The result must be
        // no reply, even though the bytes that did arrive belong to a refusal.
        ASSERT_EQ(::write(pair.server(), bytes, 147), 147);
        pair.closeServer();
        EXPECT_EQ(waitCgiReply(pair.client()).outcome, CGI_OUTCOME_NO_REPLY);
    }
    {
        SocketPair pair; // closed without a byte
        pair.closeServer();
        EXPECT_EQ(waitCgiReply(pair.client()).outcome, CGI_OUTCOME_NO_REPLY);
    }
}

// The default SIGPIPE of this test process would end it if a send raised it.
TEST(CgiSocketClient, SendToAServerThatHasGoneFailsWithoutSigpipe)
{
    SocketPair pair;
    pair.closeServer();
    char payload[CGI_FILE_NAME_LEN] = {};
    // Tried with and without a payload, since both forms of the message have to survive the closed
    // peer.
    EXPECT_EQ(sendSocketMsg(pair.client(), CGI_CMD_UPGRADE, payload, sizeof payload), -1);
    EXPECT_EQ(sendSocketMsg(pair.client(), CGI_CMD_EXPORT, nullptr, 0), -1);
}

TEST(CgiSocketClient, APayloadBeyondTheServersBufferIsNotSent)
{
    SocketPair pair;
    // One byte over the limit. The send of size() - 1 bytes further down is exactly at the limit,
    // which is still allowed.
    std::vector<char> payload(CGI_MAX_PAYLOAD_LEN + 1);
    EXPECT_EQ(sendSocketMsg(pair.client(), CGI_CMD_SET_PARAM, payload.data(), payload.size()), -1);
    EXPECT_EQ(sendSocketMsg(pair.client(), CGI_CMD_SET_PARAM, payload.data(), payload.size() - 1), 0);
    // One byte larger than the message expected, so any extra byte shows in the count. Receiving
    // just CGI_RECV_BUFFER_LEN also proves that the refused send left nothing on the socket;
    // MSG_DONTWAIT keeps the call from waiting for the byte that does not come.
    std::vector<char> received(CGI_RECV_BUFFER_LEN + 1);
    EXPECT_EQ(::recv(pair.server(), received.data(), received.size(), MSG_DONTWAIT | MSG_WAITALL),
              ssize_t(CGI_RECV_BUFFER_LEN));
}

// The key includes its "=" and has to open the query exactly. The value runs to the next "&" or
// the end, so "a=b&c" gives "a=b", and is cut at longest: "abcdef" with 4 gives "abcd". A missing
// key and an empty value both give an empty string.
TEST(CgiSocketClient, LeadingQueryValues)
{
    struct Case {
        const char *query;
        const char *key;
        size_t longest;
        std::string value;
    } cases[] = {
        {"action=importUpload&v=1", "action=", 127, "importUpload"},
        {"action=importUpload", "action=", 127, "importUpload"},
        {"action=&v=1", "action=", 127, ""},
        {"v=1&action=importUpload", "action=", 127, ""},
        {"actions=x", "action=", 127, ""},
        {"Action=x", "action=", 127, ""},
        {"action", "action=", 127, ""},
        {"", "action=", 127, ""},
        {"filename=my%20pkg.bin&v=3", "filename=", 255, "my%20pkg.bin"},
        {"filename=a=b&c", "filename=", 255, "a=b"},
        {"filename=abcdef", "filename=", 4, "abcd"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(leadingQueryValue(c.query, c.key, c.longest), c.value) << c.query;
}
