// keyboard_info and keyboard_status against the factory-test server's double: the
// request they send, and their answers built from the reply's texts.
#include "factory_protocol.h"
#include "program_double_fixture.h"
#include "test_deadline.h"

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Makes a script that answers with the given payload. A negative len announces the true length,
// CGI_HEADER_LEN plus the payload's size; any other value is announced as it is, which lets a case
// promise more or less than it sends.
CgiServerScript replyPayload(int result, const std::string &payload, int32_t len = -1)
{
    // The captures are copies, because the script runs after this function has returned and its
    // parameters are gone.
    return [=](const CgiServerRequest &request) {
        int32_t announced = len < 0 ? int32_t(CGI_HEADER_LEN + payload.size()) : len;
        CgiServerAction action = cgiReplyWith(cgiReplyBytesWithLen(request.header.type, result, announced, payload));
        action.hold = true; // the server leaves it to the program to close
        return action;
    };
}

// The texts go in unescaped, so a caller expecting escapes passes them already written out. Tabs
// and line breaks are part of the comparison.
std::string infoAnswer(const std::string &keyboard, const std::string &version, const std::string &status)
{
    return factoryAnswer("{\n\t\"keyboard\":\t\"" + keyboard + "\",\n\t\"version\":\t\"" + version +
                         "\",\n\t\"status\":\t\"" + status + "\"\n}");
}

} // namespace

TEST_F(ProgramsOnADouble, KeyboardInfoSendsTheBrowsersAddress)
{
    serveFactory(factoryToolAnswer);
    const SocketProgram &program = socketProgram("keyboard_info");
    struct Case {
        const char *remote;
        std::string field; // the 17-byte field's text
    } cases[] = {
        {"192.168.1.20", "192.168.1.20"},
        {"fe80::1234:5678:9abc:def0", "fe80::1234:5678:"}, // cut to 16 characters
        {"", ""},
    };
    for (const Case &c : cases) {
        CgiRequest request = typicalRequest(program);
        // An empty address is still an address: the request goes out with an empty field. The
        // variable missing altogether is refused, as the end of this test shows.
        request.environment["REMOTE_ADDR"] = c.remote;
        EXPECT_EQ(run(program, request).output, infoAnswer("K1", "KBD-TEST 1.0", "pressed")) << c.remote;
        FactoryRequest expected;
        // The structure is compared as raw bytes, so the unused ends of its fields must be zero
        // too and not left over from the stack.
        std::memset(&expected, 0, sizeof expected);
        std::strcpy(expected.keyboard, "K1");
        std::strcpy(expected.status, "pressed");
        // Copies the text without a terminator; the zeros set above supply it. The longest case
        // takes 16 of the 17 bytes.
        std::memcpy(expected.remoteAddress, c.field.data(), c.field.size());
        // The whole message is compared, so a wrong command or length shows up as well as a wrong
        // payload.
        EXPECT_EQ(factoryRequests().back().bytes,
                  requestBytes(FACTORY_CMD_KEYBOARD_INFO,
                               std::string(reinterpret_cast<const char *>(&expected), sizeof expected)))
            << c.remote;
    }
    // Without the variable: refused, nothing sent.
    size_t sent = factoryRequests().size();
    CgiRequest request = typicalRequest(program);
    request.environment.erase("REMOTE_ADDR");
    EXPECT_EQ(run(program, request).output, factoryFailure);
    // The count is compared with the one taken before the run, since the three accepted requests
    // are already in the list.
    EXPECT_EQ(factoryRequests().size(), sent);
}

TEST_F(ProgramsOnADouble, FactoryRequestsTheProgramsRefuseSendNothing)
{
    serveFactory(factoryToolAnswer);
    // In turn: either member missing, a number or null where a text belongs, a name in the wrong
    // case, a form body instead of JSON, and no body at all.
    const std::string bodies[] = {
        "{\"keyboard\":\"K1\"}",
        "{\"status\":\"pressed\"}",
        "{\"keyboard\":\"K1\",\"status\":1}",
        "{\"keyboard\":null,\"status\":\"pressed\"}",
        "{\"Keyboard\":\"K1\",\"status\":\"pressed\"}",
        "keyboard=K1&status=pressed",
        "",
    };
    for (const SocketProgram &program : factoryPrograms) {
        for (const std::string &body : bodies) {
            CgiResult result = run(program, jsonRequest(body));
            EXPECT_EQ(result.output, factoryFailure) << program.name << " " << body;
            EXPECT_EQ(result.exitStatus, 255) << program.name << " " << body;
        }
    }
    // Checked once after all the runs: a single request from any of them would leave the list
    // non-empty.
    EXPECT_TRUE(factoryRequests().empty());
    // Texts longer than their fields are cut to 31 characters.
    const SocketProgram &status = socketProgram("keyboard_status");
    // Each text has 40 characters for a field of 32 bytes, so 31 and a terminating zero remain,
    // and the payload is 64 bytes.
    run(status, jsonRequest("{\"keyboard\":\"" + std::string(40, 'k') + "\",\"status\":\"" + std::string(40, 's') + "\"}"));
    ASSERT_EQ(factoryRequests().size(), 1u);
    EXPECT_EQ(factoryRequests().back().payload,
              std::string(31, 'k') + std::string(1, '\0') + std::string(31, 's') + std::string(1, '\0'));
}

// The reply's texts become the answer's members, each bounded by its field and by
// the bytes that came.
TEST_F(ProgramsOnADouble, KeyboardInfoAnswersWithTheRepliesTexts)
{
    const SocketProgram &program = socketProgram("keyboard_info");
    // The reply's layout: the keyboard from byte 0, the version from 32 and the status from 96,
    // which makes fields of 32, 64 and 32 bytes.
    std::string full = factoryPayload(128, {{0, "K1"}, {32, "v2.0"}, {96, "ok"}});
    struct Case {
        const char *what;
        CgiServerScript script;
        std::string answer;
    } cases[] = {
        {"the three texts", replyPayload(1, full), infoAnswer("K1", "v2.0", "ok")},
        {"a reply of another type", [&](const CgiServerRequest &) {
             // Type 99 does not match the request, yet the answer is the usual one: the program
             // does not turn a reply away for its type.
             return cgiReplyWith(cgiReplyBytes(99, 1, 0, full));
         }, infoAnswer("K1", "v2.0", "ok")},
        {"the payload in parts", [&](const CgiServerRequest &request) {
             std::string bytes = cgiReplyBytes(request.header.type, 1, 0, full);
             CgiServerAction action;
             // The cuts fall after the 148 header bytes and after 40 payload bytes, that is 8
             // bytes into the version. With the pauses between them, a program that took one read
             // for the whole payload would lose the version and the status.
             action.pieces = {bytes.substr(0, 148), bytes.substr(148, 40), bytes.substr(188)};
             action.pauseMs = 100;
             return action;
         }, infoAnswer("K1", "v2.0", "ok")},
        {"texts that fill their fields",
         replyPayload(1, std::string(32, 'K') + std::string(64, 'V') + std::string(60, 'S')),
         infoAnswer(std::string(32, 'K'), std::string(64, 'V'), std::string(32, 'S'))},
        {"a payload shorter than 96 bytes", replyPayload(1, factoryPayload(90, {{0, "K1"}, {32, "v2.0"}})),
         infoAnswer("K1", "v2.0", "")},
        {"a payload ending inside the version", replyPayload(1, std::string(32, '\0') + "v2"),
         infoAnswer("", "v2", "")},
        {"texts that need escaping", replyPayload(1, factoryPayload(128, {{0, "a\"b"}, {32, "c\\d"}, {96, "e\tf\n"}})),
         infoAnswer("a\\\"b", "c\\\\d", "e\\tf\\n")},
        // Announced far beyond the buffer: at most 40812 bytes are read, and the answer
        // comes without waiting for the rest.
        {"len 100000", replyPayload(1, full + std::string(CGI_MAX_PAYLOAD_LEN - full.size(), 'x'), 100000),
         infoAnswer("K1", "v2.0", "ok")},
        {"len 148: no payload", replyPayload(1, "", 148), factoryFailure},
        {"len below the header", replyPayload(1, "", 20), factoryFailure},
        {"a payload announced, none sent", [&](const CgiServerRequest &request) {
             // 276 is the 148 header bytes plus a payload of 128 that never comes. The
             // connection's end must lead to the failure answer, not to empty texts.
             return cgiReplyWith(cgiReplyBytesWithLen(request.header.type, 1, 276, ""));
         }, factoryFailure},
        {"result 0", replyPayload(0, full), factoryFailure},
        {"a short header", [&](const CgiServerRequest &request) {
             // Only 100 of the 148 header bytes arrive, so even a result of 1 does not count.
             return cgiReplyWith(cgiReplyBytes(request.header.type, 1, 0, full).substr(0, 100));
         }, factoryFailure},
        {"closed without a reply", [](const CgiServerRequest &) { return CgiServerAction(); }, factoryFailure},
    };
    for (const Case &c : cases) {
        serveFactory(c.script);
        auto start = Clock::now();
        CgiResult result = run(program);
        // Replies made by replyPayload leave the connection open. A program that read until the
        // server closed would hang, and this limit would show it.
        EXPECT_LT(Clock::now() - start, testDeadline(std::chrono::seconds(2))) << c.what;
        EXPECT_EQ(result.output, c.answer) << c.what;
        // The failure answer goes with exit status 255 and any other answer with 0, so the table
        // needs no column for it.
        EXPECT_EQ(result.exitStatus, c.answer == factoryFailure ? 255 : 0) << c.what;
        // Ends this case's server before the next pass starts one with another script.
        factory.reset();
    }
}

TEST_F(ProgramsOnADouble, KeyboardStatusAnswersWithTheStatusText)
{
    const SocketProgram &program = socketProgram("keyboard_status");
    // The status field takes at most 32 bytes, so 40 letters give 32. A lone zero byte is an empty
    // status and a success, whereas an empty payload is a failure.
    struct Case {
        std::string payload;
        std::string answer;
    } cases[] = {
        {factoryPayload(32, {{0, "released"}}), factoryAnswer("{\n\t\"status\":\t\"released\"\n}")},
        {std::string(40, 's'), factoryAnswer("{\n\t\"status\":\t\"" + std::string(32, 's') + "\"\n}")},
        {std::string(1, '\0'), factoryAnswer("{\n\t\"status\":\t\"\"\n}")},
        {"", factoryFailure},
    };
    for (const Case &c : cases) {
        serveFactory(replyPayload(1, c.payload));
        EXPECT_EQ(run(program).output, c.answer) << c.payload;
        // The server is made anew for each case, so exactly one request must be there, however
        // many cases ran before.
        ASSERT_EQ(factoryRequests().size(), 1u);
        EXPECT_EQ(factoryRequests().back().bytes, requestBytes(FACTORY_CMD_KEYBOARD_STATUS, typicalPayload(program)));
        factory.reset();
    }
}
