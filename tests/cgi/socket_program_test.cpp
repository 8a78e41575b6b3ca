// What the programs put on the socket and how they answer each outcome of the
// exchange, against a scripted double of the main service's socket.
#include "program_double_fixture.h"
#include "test_deadline.h"

#include <chrono>
#include <future>

namespace {

using Clock = std::chrono::steady_clock;

// A process status keeps only the low eight bits of an exit code, so -1 is seen by the parent as
// 255. The other answers passed in here, 0, 1 and 2, go with status 0: a running upgrade (1) or
// export (2) is a report, not a failure.
int exitStatusAfter(int answer)
{
    return answer == -1 ? 255 : 0;
}

} // namespace

TEST_F(ProgramsOnADouble, EachProgramSendsItsCommandAndAnswersSuccess)
{
    serveCore(replyWith(1));
    serveFactory(factoryToolAnswer);
    for (const SocketProgram &program : corePrograms) {
        size_t before = coreRequests().size();
        CgiResult result = run(program);
        EXPECT_EQ(result.output, successAnswer(program)) << program.name;
        EXPECT_EQ(result.exitStatus, 0) << program.name;
        std::vector<CgiServerRequest> requests = coreRequests();
        // The record grows over the whole loop, so it is compared with the count taken before this
        // run; a second request from the same program would show too. ASSERT stops the test here,
        // because back() on an empty vector is undefined.
        ASSERT_EQ(requests.size(), before + 1) << program.name;
        // The header (type and len, every other byte zero) and the payload, nothing more.
        EXPECT_EQ(requests.back().bytes, requestBytes(program.command, typicalPayload(program))) << program.name;
    }
    // Picked by index below, so the entries must stay in the order of factoryPrograms:
    // keyboard_info prints three members, keyboard_status only one.
    const std::string printed[] = {
        "{\n\t\"keyboard\":\t\"K1\",\n\t\"version\":\t\"KBD-TEST 1.0\",\n\t\"status\":\t\"pressed\"\n}",
        "{\n\t\"status\":\t\"pressed\"\n}",
    };
    for (size_t i = 0; i < std::size(factoryPrograms); ++i) {
        const SocketProgram &program = factoryPrograms[i];
        CgiResult result = run(program);
        EXPECT_EQ(result.output, factoryAnswer(printed[i])) << program.name;
        EXPECT_EQ(result.exitStatus, 0) << program.name;
        ASSERT_EQ(factoryRequests().size(), i + 1);
        EXPECT_EQ(factoryRequests().back().bytes, requestBytes(program.command, typicalPayload(program)));
    }
}

// Every reply the main service can give, and those it should not, mapped to each
// program's answer.
TEST_F(ProgramsOnADouble, EveryOutcomeMapsToTheProgramsAnswer)
{
    // Builds a script that sends a success reply in parts. The cuts are rising end offsets: {1,
    // 60, CGI_HEADER_LEN} gives byte 0, bytes 1 to 59 and the rest of the header, while {100}
    // sends 100 bytes and drops what follows. The captures are copies, since the script runs after
    // this call has returned.
    auto pieces = [](std::vector<size_t> cuts, int pauseMs) -> CgiServerScript {
        return [=](const CgiServerRequest &request) {
            std::string bytes = cgiReplyBytes(request.header.type, 1);
            CgiServerAction action;
            size_t at = 0;
            for (size_t cut : cuts) {
                action.pieces.push_back(bytes.substr(at, cut - at));
                at = cut;
            }
            action.pauseMs = pauseMs;
            return action;
        };
    };
    // Result 1 is a success whatever the type or state code says. Beside result 0 two state codes
    // matter, each to one kind: -251 gives 2 to the export program and -253 gives 1 to the upgrade
    // status program. Beside result 2 the same codes give -1.
    struct Case {
        const char *what;
        CgiServerScript script;
        int settings, command, exporting, upgradeStatus; // the answer of each kind of program
    } cases[] = {
        {"success", replyWith(1), 0, 0, 0, 0},
        {"success of another type, with a payload",
         [](const CgiServerRequest &) { return cgiReplyWith(cgiReplyBytes(77, 1, 0, std::string("\2\0\0\0", 4))); }, 0,
         0, 0, 0},
        {"success with a state code", replyWith(1, CGI_ERR_EXPORTING), 0, 0, 0, 0},
        {"refused", replyWith(0), -1, -1, -1, -1},
        {"refused -250 (failed)", replyWith(0, CGI_ERR_FAIL), -1, -1, -1, -1},
        {"refused -251 (exporting)", replyWith(0, CGI_ERR_EXPORTING), -1, -1, 2, -1},
        {"refused -252 (export failed)", replyWith(0, CGI_ERR_EXPORT_FAILED), -1, -1, -1, -1},
        {"refused -253 (updating)", replyWith(0, CGI_ERR_UPDATING), -1, -1, -1, 1},
        {"refused -254 (upgrade failed)", replyWith(0, CGI_ERR_UPGRADE_FAILED), -1, -1, -1, -1},
        {"result 2 with -253", replyWith(2, CGI_ERR_UPDATING), -1, -1, -1, -1},
        {"result 2 with -251", replyWith(2, CGI_ERR_EXPORTING), -1, -1, -1, -1},
        {"header in three parts", pieces({1, 60, CGI_HEADER_LEN}, 150), 0, 0, 0, 0},
        {"late by 300 ms", [](const CgiServerRequest &request) {
             CgiServerAction action = cgiReplyWith(cgiReplyBytes(request.header.type, 1));
             action.delayMs = 300;
             return action;
         }, 0, 0, 0, 0},
        {"100 bytes of a header, then closed", pieces({100}, 0), -1, -1, -1, -1},
        {"closed without a reply", [](const CgiServerRequest &) { return CgiServerAction(); }, -1, -1, -1, -1},
    };
    for (const Case &c : cases) {
        serveCore(c.script);
        // All nine at once: each has a connection of its own.
        std::vector<std::future<CgiResult>> runs;
        for (const SocketProgram &program : corePrograms)
            runs.push_back(std::async(std::launch::async, [this, &program] { return run(program); }));
        for (size_t i = 0; i < std::size(corePrograms); ++i) {
            const SocketProgram &program = corePrograms[i];
            // Picks the row's column by kind. For "refused -251" backup_export expects 2, so its
            // output must be jsonAnswer(2) with exit status 0, while the eight others expect -1
            // and 255.
            int expected = program.kind == KIND_SETTINGS ? c.settings
                           : program.kind == KIND_EXPORT ? c.exporting
                           : program.kind == KIND_UPGRADE_STATUS ? c.upgradeStatus
                                                                 : c.command;
            CgiResult result = runs[i].get();
            EXPECT_EQ(result.output, expected == 0 ? successAnswer(program) : jsonAnswer(expected))
                << c.what << ": " << program.name;
            EXPECT_EQ(result.exitStatus, exitStatusAfter(expected)) << c.what << ": " << program.name;
        }
        EXPECT_EQ(coreRequests().size(), std::size(corePrograms)) << c.what;
        core.reset();
    }
}

// One 5-s window for all: each program waits 5 s for a reply that does not come, and
// takes one that comes within them.
TEST_F(ProgramsOnADouble, EveryProgramWaitsFiveSecondsForItsReply)
{
    auto late = [](int type, int delayMs) {
        CgiServerAction action = cgiReplyWith(cgiReplyBytes(type, 1));
        action.delayMs = delayMs;
        return action;
    };
    serveCore([&](const CgiServerRequest &request) {
        switch (request.header.type) {
        case CGI_CMD_SET_BOOT_LOGO:
            return late(request.header.type, 4000);
        case CGI_CMD_IMPORT: { // a header begun within the wait and ended after it
            std::string bytes = cgiReplyBytes(request.header.type, 1);
            CgiServerAction action;
            action.pieces = {bytes.substr(0, 100), bytes.substr(100)};
            action.pauseMs = 5500;
            return action;
        }
        default:
            return cgiSilence();
        }
    });
    serveFactory([&](const CgiServerRequest &request) {
        if (request.header.type != FACTORY_CMD_KEYBOARD_STATUS)
            return cgiSilence();
        CgiServerAction action = factoryToolAnswer(request);
        action.delayMs = 4000;
        return action;
    });
    struct Case {
        const char *program;
        std::string answer;
        int shortestMs; // how long it must take at least
    } cases[] = {
        {"param_set", jsonAnswer(-1), 5000},
        {"mac_set", jsonAnswer(-1), 5000},
        {"upload_prepare", jsonAnswer(-3), 5000},
        {"upgrade_start", jsonAnswer(-3), 5000},
        {"upgrade_status", jsonAnswer(-3), 5000},
        {"backup_export", jsonAnswer(-3), 5000},
        {"backup_download", jsonAnswer(-3), 5000},
        {"backup_import", jsonAnswer(-1), 5000},
        {"logo_apply", jsonAnswer(0), 4000},
        {"keyboard_info", factoryFailure, 5000},
        {"keyboard_status", factoryAnswer("{\n\t\"status\":\t\"pressed\"\n}"), 4000},
    };
    std::vector<std::future<std::pair<CgiResult, Clock::duration>>> runs;
    for (const Case &c : cases) {
        const SocketProgram &program = socketProgram(c.program);
        runs.push_back(std::async(std::launch::async, [this, &program] {
            auto start = Clock::now();
            CgiResult result = run(program);
            return std::make_pair(result, Clock::now() - start);
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto [result, took] = runs[i].get();
        EXPECT_EQ(result.output, cases[i].answer) << cases[i].program;
        EXPECT_GE(took, std::chrono::milliseconds(cases[i].shortestMs)) << cases[i].program;
        EXPECT_LT(took, std::chrono::milliseconds(cases[i].shortestMs) +
                            testDeadline(std::chrono::milliseconds(cases[i].shortestMs == 5000 ? 2000 : 1000)))
            << cases[i].program;
    }
    // A wait that ends in a time-out leaves no line in upload_prepare's log.
    EXPECT_EQ(root.readFile("/tmp/debug"), "");
}

TEST_F(ProgramsOnADouble, WithoutAServerEveryProgramAnswersFailAtOnce)
{
    for (const SocketProgram &program : allSocketPrograms()) {
        auto start = Clock::now();
        CgiResult result = run(program);
        EXPECT_LT(Clock::now() - start, testDeadline(std::chrono::seconds(1))) << program.name;
        EXPECT_EQ(result.output, programAnswer(program, -1)) << program.name;
        EXPECT_EQ(result.exitStatus, 255) << program.name;
    }
    EXPECT_EQ(root.readFile("/tmp/debug"), "initSocket FAIL   \r\n");
}

// A page of another site must not reach a program that changes something (two of
// them restart the device) or hands out the settings (with the cameras' logins); nor
// may a request that does not show where it comes from, which any page can make.
TEST_F(ProgramsOnADouble, RequestsNotFromTheDevicesPagesSendNothing)
{
    serveCore(replyWith(1));
    serveFactory(factoryToolAnswer);
    // The headers replaced in the typical request (which names the device's page in its
    // Referer); an empty value removes the header.
    const std::map<std::string, std::string> foreign[] = {
        {{"HTTP_ORIGIN", "http://evil.example"}, {"HTTP_SEC_FETCH_SITE", "cross-site"}},
        {{"HTTP_SEC_FETCH_SITE", "cross-site"}}, // an image or link on another site's page
        {{"HTTP_SEC_FETCH_SITE", "same-site"}},
        {{"HTTP_REFERER", "http://evil.example/page.html"}},
        {{"HTTP_REFERER", ""}}, // an image with referrerpolicy="no-referrer", over plain HTTP
        {{"HTTP_REFERER", ""}, {"HTTP_ORIGIN", "null"}},
    };
    for (const auto &headers : foreign) {
        for (const SocketProgram &program : allSocketPrograms()) {
            CgiResult result = run(program, withVariables(typicalRequest(program), headers));
            EXPECT_EQ(result.output, programAnswer(program, -1)) << program.name;
            EXPECT_EQ(result.exitStatus, 255) << program.name;
        }
    }
    EXPECT_TRUE(coreRequests().empty());
    EXPECT_TRUE(factoryRequests().empty());
    // The device's own page is served, by what its browser says alone too.
    for (const auto &headers : std::vector<std::map<std::string, std::string>>{
             {{"HTTP_ORIGIN", "http://192.168.1.10"}, {"HTTP_SEC_FETCH_SITE", "same-origin"}},
             {{"HTTP_REFERER", ""}, {"HTTP_SEC_FETCH_SITE", "same-origin"}},
             {{"HTTP_REFERER", ""}, {"HTTP_SEC_FETCH_SITE", "none"}}}) {
        const SocketProgram &program = socketProgram("logo_apply");
        EXPECT_EQ(run(program, withVariables(typicalRequest(program), headers)).output, jsonAnswer(0));
    }
    EXPECT_EQ(coreRequests().size(), 3u);
}
