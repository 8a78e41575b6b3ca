// What each program makes of its request: param_set's record and mac_set's text from
// the JSON body, upload_prepare's action and the file commands' name from the query,
// and the requests they refuse before anything is sent.
#include "program_double_fixture.h"
#include "safe_strncpy.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the CGI programs against the socket doubles and checks both ends: the answer each program
// prints and the bytes that reached the server. Expected requests are built by requestBytes from a
// command and a payload, where text is padded with NULs to its field's full length. Doubles
// collect requests over a whole test, so back() is the latest one, and a refusal has to leave the
// count as it was.
std::string recordBytes(const CgiParamRecord &record)
{
    return std::string(reinterpret_cast<const char *>(&record), sizeof record);
}

} // namespace

// Each case changes one member of the usual body and makes the matching change to the usual
// record. As the whole record is compared byte for byte, a value that lands in the wrong field
// fails as well.
TEST_F(ProgramsOnADouble, ParamSetFillsTheRecordFromTheBody)
{
    serveCore(replyWith(1));
    const SocketProgram &program = socketProgram("param_set");
    struct Case {
        const char *key;
        std::string value;
        void (*expect)(CgiParamRecord &record);
    } cases[] = {
        {"networkType", "\"DHCP\"", [](CgiParamRecord &r) { r.networkType = 0; }},
        {"networkType", "\"dhcp\"", [](CgiParamRecord &r) { r.networkType = 1; }}, // case-sensitive
        {"networkType", "\"use DHCP\"", [](CgiParamRecord &r) { r.networkType = 0; }},
        {"sound", "\"OFF\"", [](CgiParamRecord &r) { r.sound = 1; }},
        {"sound", "\"on\"", [](CgiParamRecord &r) { r.sound = 1; }},
        {"language", "\"CN\"", [](CgiParamRecord &r) { r.language = 0; }},
        {"language", "\"RU\"", [](CgiParamRecord &r) { r.language = 1; }}, // only Chinese or English
        {"panSpeedGrade", "\"4x\"", [](CgiParamRecord &r) { r.panSpeedGrade = 4; }},
        {"panSpeedGrade", "\"x4\"", [](CgiParamRecord &r) { r.panSpeedGrade = 0; }},
        {"tiltSpeedGrade", "\"-3\"", [](CgiParamRecord &r) { r.tiltSpeedGrade = -3; }},
        {"zoomSpeedGrade", "\"+2\"", [](CgiParamRecord &r) { r.zoomSpeedGrade = 2; }},
        {"focusSpeedGrade", "\"99999999999\"", [](CgiParamRecord &r) { r.focusSpeedGrade = INT_MAX; }},
        {"presetSpeedGrade", "\"-99999999999\"", [](CgiParamRecord &r) { r.presetSpeedGrade = INT_MIN; }},
        {"presetSpeedGrade", "\"\"", [](CgiParamRecord &r) { r.presetSpeedGrade = 0; }},
        {"ip", "\"" + std::string(40, '1') + "\"", [](CgiParamRecord &r) { std::memset(r.ip, '1', 31); }},
        {"mask", "\"255.255.255.0\"", [](CgiParamRecord &r) { safeCopyField(r.mask, "255.255.255.0"); }},
        {"gateway", "\"\"", [](CgiParamRecord &r) { std::memset(r.gateway, 0, sizeof r.gateway); }},
        {"mac", "\"a\\u00e9\"", [](CgiParamRecord &r) { safeCopyField(r.mac, "a\xc3\xa9"); }},
        {"oemMac", "\"ON\"", [](CgiParamRecord &r) { r.oemMac = 1; }},
        {"oemMac", "\"oemMac ON\"", [](CgiParamRecord &r) { r.oemMac = 1; }},
        {"extra", "[1,2]", [](CgiParamRecord &) {}}, // other members do not matter
    };
    for (const Case &c : cases) {
        CgiResult result = run(program, jsonRequest(jsonObject(withMember(paramMembers(), c.key, c.value))));
        EXPECT_EQ(result.output, jsonAnswer(0)) << c.key << " " << c.value;
        CgiParamRecord expected = paramRecord();
        c.expect(expected);
        // Fatal, since back() on an empty vector is undefined.
        ASSERT_FALSE(coreRequests().empty());
        EXPECT_EQ(coreRequests().back().bytes, requestBytes(CGI_CMD_SET_PARAM, recordBytes(expected)))
            << c.key << " " << c.value;
    }
    // The keys in another order, the body with blanks and line ends around them.
    const JsonMembers members = paramMembers();
    // Members are found by key, so reversing them must give the same record.
    JsonMembers reversed(members.rbegin(), members.rend());
    std::string body = " \r\n" + jsonObject(reversed) + "\n";
    EXPECT_EQ(run(program, jsonRequest(body)).output, jsonAnswer(0));
    EXPECT_EQ(coreRequests().back().payload, recordBytes(paramRecord()));
}

TEST_F(ProgramsOnADouble, BodiesTheProgramsRefuseSendNothing)
{
    serveCore(replyWith(1));
    const JsonMembers params = paramMembers();
    // An empty value given to withMember stands for leaving the member out, as in "no language"
    // and in "MAC for mac", where only the wrongly spelled key remains.
    struct Case {
        const char *program;
        const char *what;
        CgiRequest request;
    } cases[] = {
        {"param_set", "oemMac as a JSON boolean", jsonRequest(jsonObject(withMember(params, "oemMac", "true")))},
        {"param_set", "a speed grade as a JSON number", jsonRequest(jsonObject(withMember(params, "panSpeedGrade", "4")))},
        {"param_set", "ip as null", jsonRequest(jsonObject(withMember(params, "ip", "null")))},
        {"param_set", "MAC for mac", jsonRequest(jsonObject(withMember(withMember(params, "mac", ""), "MAC", "\"x\"")))},
        {"param_set", "no language", jsonRequest(jsonObject(withMember(params, "language", "")))},
        {"param_set", "no JSON", jsonRequest("networkType=DHCP")},
        {"param_set", "a JSON array", jsonRequest("[" + jsonObject(params) + "]")},
        {"param_set", "cut short", jsonRequest(jsonObject(params).substr(0, 100))},
        {"param_set", "no body", jsonRequest("")},
        {"param_set", "form data, which the layer reads itself",
         cgiPost("application/x-www-form-urlencoded", jsonObject(params))},
        {"param_set", "a GET", cgiGet(jsonObject(params))},
        {"mac_set", "mac as a number", jsonRequest("{\"mac\":12}")},
        {"mac_set", "mac as an object", jsonRequest("{\"mac\":{\"a\":\"b\"}}")},
        {"mac_set", "Mac for mac", jsonRequest("{\"Mac\":\"02:11:22:33:44:55\"}")},
        {"mac_set", "no JSON", jsonRequest("02:11:22:33:44:55")},
        {"mac_set", "no body", jsonRequest("")},
    };
    for (const Case &c : cases) {
        CgiResult result = run(socketProgram(c.program), c.request);
        EXPECT_EQ(result.output, jsonAnswer(-1)) << c.program << ": " << c.what;
        // A process's exit value keeps only its low eight bits, so -1 is seen as 255.
        EXPECT_EQ(result.exitStatus, 255) << c.program << ": " << c.what;
    }
    // One check after the loop is enough: the double gathers the requests of all the cases, so a
    // single one sent by mistake fails here.
    EXPECT_TRUE(coreRequests().empty());
}

TEST_F(ProgramsOnADouble, JsonBodiesAreCappedBeforeTheyAreRead)
{
    serveCore(replyWith(1));
    // Both doubles are needed because the programs in the list do not all talk to the same server.
    serveFactory(factoryToolAnswer);
    for (const char *name : {"param_set", "mac_set", "keyboard_info", "keyboard_status"}) {
        const SocketProgram &program = socketProgram(name);
        // Must be no longer than 16384 bytes, or the unsigned subtraction for the padding wraps
        // round. A body of 27 bytes, for example, gets 16357 blanks.
        std::string body = typicalRequest(program).body;
        // Padded with blanks up to the cap: read and served.
        std::string full = body + std::string(16384 - body.size(), ' ');
        CgiResult result = run(program, jsonRequest(full));
        EXPECT_NE(result.output, programAnswer(program, -1)) << name;
        EXPECT_EQ(result.exitStatus, 0) << name;
        // One byte more: refused unread.
        result = run(program, jsonRequest(full + " "));
        EXPECT_EQ(result.output, programAnswer(program, -1)) << name;
        // A length far beyond what the body holds is not taken at its word either.
        CgiRequest huge = jsonRequest(body);
        // Only the declared length changes; the body itself stays short and valid, so the refusal
        // can come from the number alone.
        huge.environment["CONTENT_LENGTH"] = "2000000000";
        EXPECT_EQ(run(program, huge).output, programAnswer(program, -1)) << name;
    }
    // Of the three runs per program only the one exactly at the cap is sent on: param_set and
    // mac_set make two requests here, and the two keyboard programs make two at the factory
    // double.
    EXPECT_EQ(coreRequests().size(), 2u);
    EXPECT_EQ(factoryRequests().size(), 2u);
}

TEST_F(ProgramsOnADouble, MacSetSendsTheTextInItsField)
{
    serveCore(replyWith(1));
    const SocketProgram &program = socketProgram("mac_set");
    // A text of 40 characters is cut to 31, which leaves the last of the 32 bytes as the closing
    // NUL. An empty text is still sent, as a field of NULs.
    struct Case {
        std::string mac;
        std::string field; // the 32-byte payload's text
    } cases[] = {
        {"02:11:22:33:44:55", "02:11:22:33:44:55"},
        {"not a MAC at all", "not a MAC at all"}, // no form check here: the main service checks it
        {std::string(40, 'm'), std::string(31, 'm')},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(program, jsonRequest("{\"mac\":\"" + c.mac + "\"}")).output, jsonAnswer(0)) << c.mac;
        // Padding the expected text to the full field also checks that no stray bytes follow it:
        // 17 characters are followed by 15 NULs.
        std::string field = c.field + std::string(CGI_MAC_TEXT_LEN - c.field.size(), '\0');
        EXPECT_EQ(coreRequests().back().bytes, requestBytes(CGI_CMD_SET_MAC, field)) << c.mac;
    }
}

TEST_F(ProgramsOnADouble, UploadPrepareTakesTheActionOfTheQuery)
{
    serveCore(replyWith(1));
    const SocketProgram &program = socketProgram("upload_prepare");
    // The action has to be the first thing in the query and match in full up to "&" or the end.
    // That is why "v=1&action=importUpload" and "action=importUpload2" are refused, while whatever
    // follows the "&" is ignored.
    struct Case {
        const char *query;
        int command; // 0: refused, nothing sent
    } cases[] = {
        {"action=upgradeUpload&v=1", CGI_CMD_UPGRADE_UPLOAD},
        {"action=upgradeUpload", CGI_CMD_UPGRADE_UPLOAD},
        {"action=importUpload&v=3", CGI_CMD_IMPORT_UPLOAD},
        {"action=importUpload&v=x&more=1", CGI_CMD_IMPORT_UPLOAD},
        {"v=1&action=importUpload", 0},
        {"action=ImportUpload", 0},
        {"action=importUpload2", 0},
        {"action=import%55pload", 0}, // verbatim, not decoded
        {"action=&v=1", 0},
        {"", 0},
    };
    // Counts the refusals, as each one is expected to add a line to the debug log.
    size_t refused = 0;
    for (const Case &c : cases) {
        // Taken before the run, so that a refused query can be shown to have added no request.
        size_t before = coreRequests().size();
        CgiResult result = run(program, cgiGet(c.query));
        EXPECT_EQ(result.output, jsonAnswer(c.command ? 0 : -1)) << c.query;
        if (c.command) {
            ASSERT_EQ(coreRequests().size(), before + 1) << c.query;
            EXPECT_EQ(coreRequests().back().bytes, requestBytes(c.command, "")) << c.query;
        } else {
            EXPECT_EQ(coreRequests().size(), before) << c.query;
            ++refused;
        }
    }
    std::string log;
    for (size_t i = 0; i < refused; ++i)
        log += "importUpload FAIL   \r\n";
    // The six refused queries give six identical lines, whichever action was asked for. The exact
    // comparison also shows that the accepted queries log nothing.
    EXPECT_EQ(root.readFile("/tmp/debug"), log);
}

TEST_F(ProgramsOnADouble, UploadPrepareLogsEachFailedStep)
{
    const SocketProgram &program = socketProgram("upload_prepare");
    // Each script breaks the exchange at a different point: a full reply with a failing result, a
    // header cut to 50 bytes, and no reply at all. The last two are logged alike, as a failed
    // read.
    struct Case {
        const char *what;
        CgiServerScript script;
        int answer;
        const char *line;
    } cases[] = {
        {"success", replyWith(1), 0, ""},
        {"refused", replyWith(0, CGI_ERR_FAIL), -1, "recvHeader->result  \r\n"},
        {"a short header", [](const CgiServerRequest &r) { return cgiReplyWith(cgiReplyBytes(r.header.type, 1).substr(0, 50)); },
         -1, "read  \r\n"},
        {"closed", [](const CgiServerRequest &) { return CgiServerAction(); }, -1, "read  \r\n"},
    };
    for (const Case &c : cases) {
        // The double is replaced and the log deleted for every case, because lines are appended
        // and those of an earlier case would spoil the comparison.
        serveCore(c.script);
        ::unlink(root.path("/tmp/debug").c_str());
        EXPECT_EQ(run(program).output, jsonAnswer(c.answer)) << c.what;
        EXPECT_EQ(root.readFile("/tmp/debug"), c.line) << c.what;
    }
    // A link put at the log's name is not followed, and a pipe is not waited on; the
    // answer stays the same.
    serveCore(replyWith(0));
    root.writeFile("/elsewhere", "untouched");
    ::unlink(root.path("/tmp/debug").c_str());
    // The failing reply makes the program want to log a line, so a followed link would change the
    // text of the target.
    fs::create_symlink(root.path("/elsewhere"), root.path("/tmp/debug"));
    EXPECT_EQ(run(program).output, jsonAnswer(-1));
    EXPECT_EQ(root.readFile("/elsewhere"), "untouched");
    ::unlink(root.path("/tmp/debug").c_str());
    // Nothing reads from this pipe, so a plain blocking open for writing would hang the program
    // and the run below would not get its answer.
    ASSERT_EQ(::mkfifo(root.path("/tmp/debug").c_str(), 0600), 0);
    EXPECT_EQ(run(program).output, jsonAnswer(-1));
}

TEST_F(ProgramsOnADouble, FileCommandsSendTheNameOfTheQueryVerbatim)
{
    serveCore(replyWith(1));
    // The name is taken only when "filename=" opens the query, and it ends at the "&". In the
    // other cases an empty name is sent rather than the request being refused, and 300 characters
    // are cut to 255.
    struct Case {
        std::string query;
        std::string name;
    } cases[] = {
        {"filename=pkg.kbu&v=1", "pkg.kbu"},
        {"filename=my%20pkg.bin&v=3", "my%20pkg.bin"}, // not decoded
        {"filename=a+b.kbu", "a+b.kbu"},
        {"filename=../x.kbu", "../x.kbu"}, // the main service checks the name
        {"", ""},                           // sent all the same
        {"v=1&filename=pkg.kbu", ""},
        {"filename=&v=1", ""},
        {"filename=" + std::string(300, 'n'), std::string(255, 'n')},
    };
    for (const char *name : {"logo_apply", "backup_import", "upgrade_start"}) {
        const SocketProgram &program = socketProgram(name);
        for (const Case &c : cases) {
            EXPECT_EQ(run(program, cgiGet(c.query)).output, jsonAnswer(0)) << name << " " << c.query;
            // The expected name must fit the field, as the subtraction is unsigned; the cut to 255
            // in the table keeps to that.
            std::string field = c.name + std::string(CGI_FILE_NAME_LEN - c.name.size(), '\0');
            EXPECT_EQ(coreRequests().back().bytes, requestBytes(program.command, field)) << name << " " << c.query;
        }
    }
    // A POST with a form body: still the query's name, the body is not the program's.
    CgiRequest post = cgiPost("application/x-www-form-urlencoded", "filename=other.kbu");
    // The query and the form body carry different names, so the request shows which of them was
    // used.
    post.environment["QUERY_STRING"] = "filename=pkg.kbu&v=1";
    EXPECT_EQ(run(socketProgram("upgrade_start"), post).output, jsonAnswer(0));
    // The explicit length of 8 keeps the NUL in the expected string, which proves that the name
    // ends after its seven characters.
    EXPECT_EQ(coreRequests().back().payload.substr(0, 8), std::string("pkg.kbu\0", 8));
}

// A web server that finds the body unread when the program has answered resets the
// connection, and the browser shows the reset, not the answer: the programs without
// an upload answer after the whole body has been read too, whatever they make of it.
TEST_F(ProgramsOnADouble, EveryAnswerComesAfterTheWholeBodyIsRead)
{
    serveCore(replyWith(1));
    serveFactory(factoryToolAnswer);
    // The padding sits in a member that param_set ignores, so size is the only ground for refusing
    // this body: 70000 characters against a cap of 16384.
    const std::string bigJson = jsonObject(withMember(paramMembers(), "extra", "\"" + std::string(70000, 'x') + "\""));
    struct Case {
        const char *program;
        const char *what;
        CgiRequest request;
        // Both outcomes are covered, since a program that refuses early and one that succeeds
        // without needing the body could each leave input behind.
        int answer;
    } cases[] = {
        {"param_set", "a JSON body above the cap", jsonRequest(bigJson), -1},
        {"keyboard_info", "a JSON body above the cap", jsonRequest(bigJson), -1},
        {"mac_set", "a JSON body from another site's page",
         withVariables(jsonRequest("{\"mac\":\"02:11:22:33:44:55\"}"), {{"HTTP_ORIGIN", "http://evil.example"}}), -1},
        {"logo_apply", "a body the program does not take",
         withVariables(cgiPost("text/plain", std::string(12000, 'x')), {{"QUERY_STRING", "filename=x&v=1"}}), 0},
        {"upgrade_status", "a form body the layer reads", cgiPost("application/x-www-form-urlencoded", "a=1&b=2"), 0},
    };
    for (const Case &c : cases) {
        CgiResult result = run(socketProgram(c.program), c.request);
        EXPECT_EQ(result.output, programAnswer(socketProgram(c.program), c.answer)) << c.program << ": " << c.what;
        // The count must equal the body's size, for example 12000 bytes for logo_apply, although
        // that program takes its name from the query.
        EXPECT_EQ(result.inputRead, int64_t(c.request.body.size())) << c.program << ": " << c.what;
    }
}
