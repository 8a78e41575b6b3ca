// Local socket connects and writes that must end by a deadline, whatever the peer does.
#include "local_socket.h"
#include "test_deadline.h"
#include "test_root.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char socketPath[] = "/tmp/Client.sock";

// A listener that never accepts, with room for `backlog` + 1 waiting connections.
int listenWithoutAccepting(const TestRoot &root, int backlog)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string path = root.path(socketPath);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0)
        return -1;
    return fd;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const auto deadlineAfter = std::chrono::milliseconds(300);

} // namespace

TEST(LocalSocketDeadline, AConnectToAListenerThatTakesNoneEndsAtTheDeadline)
{
    TestRoot root;
    int listener = listenWithoutAccepting(root, 0);
    ASSERT_GE(listener, 0);
    auto start = std::chrono::steady_clock::now();
    int waiting = connectLocalSocket(socketPath, start + deadlineAfter); // fits the backlog
    ASSERT_GE(waiting, 0);
    int refused = connectLocalSocket(socketPath, start + deadlineAfter);
    int error = errno;
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(error, EAGAIN);
    EXPECT_GE(secondsSince(start), 0.25);
    EXPECT_LT(secondsSince(start), 3.0 * testTimeScale());
    ::close(waiting);
    ::close(listener);

    // Nobody listening at all is told at once, not as a time-out.
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(connectLocalSocket(socketPath, start + testDeadline(std::chrono::seconds(10))), -1);
    EXPECT_NE(errno, EAGAIN);
    EXPECT_LT(secondsSince(start), 3.0 * testTimeScale());
}

TEST(LocalSocketDeadline, AWriteToAPeerThatDoesNotReadEndsAtTheDeadline)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::vector<char> block(1 << 20, 'k'); // more than the socket buffers hold
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(writeAllToSocket(pair[0], block.data(), block.size(), start + deadlineAfter), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_GE(secondsSince(start), 0.25);
    EXPECT_LT(secondsSince(start), 3.0 * testTimeScale());
    // Once the peer reads, the rest goes out whole within the time.
    std::thread reader([&] {
        std::vector<char> sink(block.size());
        size_t total = 0;
        for (ssize_t got; total < block.size() && (got = ::read(pair[1], sink.data(), sink.size())) > 0;)
            total += size_t(got);
    });
    EXPECT_EQ(writeAllToSocket(pair[0], block.data(), block.size() / 2, std::chrono::steady_clock::now() +
                                                                             std::chrono::seconds(30)),
              0);
    ::close(pair[0]);
    reader.join();
    ::close(pair[1]);
}
