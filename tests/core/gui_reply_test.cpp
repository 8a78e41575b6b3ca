// A GUI reply on the connection of its request, which the accept loop made non-blocking.
#include "gui_protocol.h"
#include "gui_server.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(GuiReply, AReplyLargerThanTheSocketBufferIsWrittenWhole)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    std::vector<char> payload(1 << 20);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7);
    GuiMessageHeader header = makeGuiHeader(1, int(payload.size()), 1);

    // The GUI program reads a little later, as a busy one does.
    std::vector<char> received;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        char piece[65536];
        for (ssize_t got; (got = ::read(pair[1], piece, sizeof piece)) > 0;)
            received.insert(received.end(), piece, piece + got);
    });
    EXPECT_EQ(sendSocketMessage(pair[0], &header, payload.data(), int(payload.size())), 0); // closes pair[0]
    reader.join();
    ::close(pair[1]);

    ASSERT_EQ(received.size(), sizeof header + payload.size());
    EXPECT_EQ(std::memcmp(received.data(), &header, sizeof header), 0);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), received.begin() + sizeof header));
}
