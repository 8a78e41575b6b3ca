#include "cgi_core_fixture.h"

#include "test_deadline.h"

#include <algorithm>
#include <sys/stat.h>
#include <thread>

void CgiCore::SetUp()
{
    prepare();
    core = std::make_unique<KbdCoreProcess>(root);
    ASSERT_TRUE(core->serving());
    ASSERT_TRUE(cgiWaitForServer());
}

void CgiCore::installScript(const std::string &devicePath, const std::string &body) const
{
    root.writeFile(devicePath, "#!/bin/sh\n" + body);
    ::chmod(root.path(devicePath).c_str(), 0755);
}

std::optional<std::chrono::steady_clock::time_point> CgiCore::waitForCommand(const std::string &line,
                                                                             int timeoutMs) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
    while (std::chrono::steady_clock::now() < deadline) {
        if (countCommand(line) > 0)
            return std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

size_t CgiCore::countCommand(const std::string &line) const
{
    std::vector<std::string> commands = root.commands();
    // Whole lines must be equal; a longer command that contains the text does not count.
    return size_t(std::count(commands.begin(), commands.end(), line));
}

void expectReply(const std::optional<CgiReply> &reply, int type, int result, int errorCode, size_t payloadLength)
{
    // A failed ASSERT leaves this function only: a caller that uses the reply afterwards must
    // check it itself.
    ASSERT_TRUE(reply) << "no reply to command " << type;
    EXPECT_EQ(reply->header.type, type);
    EXPECT_EQ(reply->header.len, int(CGI_HEADER_LEN + payloadLength));
    EXPECT_EQ(reply->header.reserved0, 0);
    EXPECT_EQ(reply->header.result, result) << "command " << type;
    EXPECT_EQ(reply->header.errorCode, errorCode) << "command " << type;
    EXPECT_TRUE(std::all_of(std::begin(reply->header.reserved), std::end(reply->header.reserved),
                            [](uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(reply->payload.size(), payloadLength);
}
