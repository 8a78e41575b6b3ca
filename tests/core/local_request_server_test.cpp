// The accept loop of the local request sockets, on a socket of a temporary root.
#include "local_request_server.h"
#include "test_root.h"
#include "wait_until.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

enum { HEADER_LEN = 16 };

int listenOn(const std::string &path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the copy stops one byte short, so the path is terminated at any
    // length; a longer one is cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 10) != 0)
        return -1;
    return fd;
}

// Takes a socket made beforehand, because the test connects while the process has no descriptor
// left to create one.
bool connectTo(int fd, const std::string &path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
}

void sendRequest(int fd)
{
    char header[HEADER_LEN] = {};
    int32_t len = HEADER_LEN;
    // The length is the second 32-bit field and counts the header itself, so 16 here announces a
    // request without payload.
    std::memcpy(header + sizeof(int32_t), &len, sizeof len);
    ASSERT_EQ(::write(fd, header, sizeof header), ssize_t(sizeof header));
}

// User and system time of all threads in the process, so the work of the server thread counts
// while sleeping threads add nothing.
double cpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts occurrences, so two on one line count as two.
size_t countLines(const std::string &log, const std::string &text)
{
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

// Takes every free descriptor of the process (below a lowered limit) until released.
class DescriptorFiller {
public:
    DescriptorFiller()
    {
        getrlimit(RLIMIT_NOFILE, &mSaved);
        rlimit lowered = mSaved;
        // Only the soft limit is lowered, so release() can raise it again without privileges. The
        // low number also keeps the loop below short.
        lowered.rlim_cur = 256;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::dup(0)) >= 0;)
            mFds.push_back(fd);
        // Tells the limit from another failure: with standard input closed, dup(0) would fail with
        // EBADF and leave nothing filled.
        mFull = errno == EMFILE;
    }
    ~DescriptorFiller() { release(); }
    bool full() const { return mFull; }
    // Can be called again: the list is emptied, so the destructor closes no descriptor a second
    // time.
    void release()
    {
        for (int fd : mFds)
            ::close(fd);
        mFds.clear();
        setrlimit(RLIMIT_NOFILE, &mSaved);
    }

private:
    rlimit mSaved;
    std::vector<int> mFds;
    bool mFull = false;
};

} // namespace

TEST(LocalRequestServer, OutOfDescriptorsTheLoopBacksOffAndLogsOnceThenServesAgain)
{
    TestRoot root;
    std::string path = root.path("/tmp/test.sock");
    int listenFd = listenOn(path);
    ASSERT_GE(listenFd, 0);
    std::atomic<int> running{1};
    int clientFds[10] = {};
    std::atomic<int> served{0};
    const LocalRequestOptions options = {HEADER_LEN, 4096, 50, std::chrono::seconds(5), "too long", "poll failed"};
    // Created before the filler takes every descriptor.
    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);

    ::testing::internal::CaptureStdout();
    std::thread server([&] {
        serveLocalRequests(listenFd, &running, clientFds, 10, options, [&](int fd, char *, int) {
            ::close(fd);
            ++served;
        });
    });
    double spent = 0;
    {
        // The filler lives only in this block. Its destructor frees the descriptors, and from then
        // on the waiting connection can be accepted.
        DescriptorFiller filler;
        EXPECT_TRUE(filler.full());
        // A connection waits in the backlog while no descriptor is free to accept it.
        ASSERT_TRUE(connectTo(client, path));
        double before = cpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        spent = cpuSeconds() - before;
    }
    sendRequest(client);
    bool handled = waitUntil([&] { return served == 1; }, 3000);
    // The loop has to end before the capture does, so that its log is complete.
    running = 0;
    server.join();
    std::string log = ::testing::internal::GetCapturedStdout();
    ::close(client);
    ::close(listenFd);

    // A loop retrying without pause would use about 0.8 seconds of processor time in the 800 ms.
    EXPECT_LT(spent, 0.2) << "the accept loop spun";
    EXPECT_EQ(countLines(log, "accept socket failed"), 1u) << log.substr(0, 2000);
    EXPECT_TRUE(handled) << "the waiting connection was never served";
}
