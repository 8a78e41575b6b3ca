// The web server's stand-in: busybox httpd on the loopback interface running the CGI
// folder's programs, restarted by kbd_core, and stopped only through its own pid.
#include "cgi_core_fixture.h"
#include "command_runner.h"
#include "test_deadline.h"
#include "wait_until.h"

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Binding to port 0 lets the kernel pick an unused port, and getsockname then reads which one it
// was. The socket is closed before returning so that the web server can bind the port.
int freeLoopbackPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// One HTTP/1.0 GET on 127.0.0.1; the whole answer, or empty when nobody answers.
std::string httpGet(int port, const std::string &path)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        // A server that accepts the connection but sends nothing ends the read after five seconds
        // with an error, which also leaves the loop below.
        timeval timeout = {5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // With HTTP/1.0 and no keep-alive the server closes the connection after its answer, so
        // the end of the stream marks the end of the answer and no length has to be parsed.
        std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == ssize_t(request.size())) {
            char chunk[1024];
            ssize_t got;
            while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
                answer.append(chunk, size_t(got));
        }
    }
    ::close(fd);
    return answer;
}

std::string waitForHttp(int port, const std::string &path)
{
    auto deadline = Clock::now() + testDeadline(std::chrono::seconds(5));
    std::string answer;
    while ((answer = httpGet(port, path)).empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return answer;
}

// Gives 0 when the file is missing or holds no number. Callers therefore require a pid above 1,
// which also keeps them from taking init for the server.
long standInPid(const TestRoot &root)
{
    std::ifstream file(root.path("/tmp/boa.pid"));
    long pid = 0;
    file >> pid;
    return pid;
}

// A zombie has ended too.
bool running(long pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    // The process name stands in parentheses and may itself contain spaces or a ')', so the last
    // ')' is the one to look for. In "123 (sh) S 1" it is at index 7 and the state letter at index
    // 9.
    size_t name = stat.rfind(')');
    // A process that is gone has no stat file; the line stays empty, no ')' is found and the
    // result is false.
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z';
}

bool waitUntilEnded(long pid, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(testDeadlineMs(timeoutMs));
    while (running(pid) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !running(pid);
}

// A script body without its "#!" line. The doubled backslashes leave \r\n for the shell's printf
// to turn into line ends, and the blank line closes the CGI header. The text after '?' in the
// request comes back in the answer.
const char *const helloProgram = "printf 'Content-Type: text/plain\\r\\n\\r\\nhello from %s\\n' \"$QUERY_STRING\"\n";

// The server learns its port from the environment, which child processes inherit, so an object of
// this class must exist before the server is started. Its destructor keeps the setting from
// reaching later tests.
class PortEnvironment {
public:
    PortEnvironment() : port(freeLoopbackPort()) { setenv("KBD_BOA_PORT", std::to_string(port).c_str(), 1); }
    ~PortEnvironment() { unsetenv("KBD_BOA_PORT"); }
    const int port;
};

} // namespace

TEST(WebServerStandIn, RunsCgiProgramsOnLoopbackAndStopsByItsPid)
{
    TestRoot root;
    PortEnvironment environment;
    root.writeFile("/mnt/mtd/oem/www/cgi-bin/hello", std::string("#!/bin/sh\n") + helloProgram);
    ::chmod(root.path("/mnt/mtd/oem/www/cgi-bin/hello").c_str(), 0755);

    auto started = Clock::now();
    EXPECT_EQ(runCommand("/mnt/mtd/oem/bin/boa"), 0);
    EXPECT_LT(Clock::now() - started, testDeadline(std::chrono::seconds(2))); // it returns and keeps running
    long pid = standInPid(root);
    ASSERT_GT(pid, 1);
    EXPECT_NE(waitForHttp(environment.port, "/cgi-bin/hello?cgi").find("hello from cgi"), std::string::npos);

    EXPECT_EQ(runCommand("killall -9 boa"), 0);
    EXPECT_TRUE(waitUntilEnded(pid, 2000));
    EXPECT_TRUE(httpGet(environment.port, "/cgi-bin/hello").empty());
    EXPECT_EQ(root.commands(), (std::vector<std::string>{"/mnt/mtd/oem/bin/boa", "killall -9 boa"}));
}

TEST(WebServerStandIn, StopTouchesNoOtherProcess)
{
    TestRoot root;
    pid_t other = fork();
    if (other == 0) {
        execlp("sleep", "sleep", "30", static_cast<char *>(nullptr));
        // If sleep cannot be started, the child must leave at once; returning would run the rest
        // of the tests a second time in the child.
        _exit(127);
    }
    ASSERT_GT(other, 0);
    // A pid file naming a process that is not this root's web server.
    root.writeFile("/tmp/boa.pid", std::to_string(other) + "\n");
    EXPECT_EQ(runCommand("killall -9 boa"), 0);
    // Gives a wrongly sent signal time to take effect before the child is looked at.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // With WNOHANG, 0 means that the child has not changed state, so it is still alive. Had it
    // been killed, its pid would be returned.
    EXPECT_EQ(waitpid(other, nullptr, WNOHANG), 0);
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    // Without a pid file there is nothing to stop.
    EXPECT_EQ(runCommand("killall -9 boa"), 0);
}

TEST(WebServerStandIn, EndsWithItsDeviceRoot)
{
    // Declared outside the block because the pid is needed after the root has been destroyed.
    long pid = 0;
    {
        TestRoot root;
        EXPECT_EQ(runCommand("/mnt/mtd/oem/bin/boa"), 0);
        pid = standInPid(root);
        ASSERT_GT(pid, 1);
        ASSERT_TRUE(running(pid));
    }
    EXPECT_TRUE(waitUntilEnded(pid, 3000));
}

class KbdCoreWebServer : public CgiCore {
protected:
    void prepare() override
    {
        installScript("/mnt/mtd/oem/www/cgi-bin/hello", helloProgram);
        // Stopping by pid: a server left by an earlier run of the service is replaced.
        runCommand("/mnt/mtd/oem/bin/boa");
        // Kept so that the test can tell the server started here from the one kbd_core starts;
        // both write the same pid file.
        previous = standInPid(root);
    }
    PortEnvironment environment;
    long previous = 0;
};

TEST_F(KbdCoreWebServer, StartUpReplacesTheWebServer)
{
    EXPECT_TRUE(waitUntilEnded(previous, 2000));
    // The new one comes once the service's CGI socket listens.
    long pid = 0;
    EXPECT_TRUE(waitUntil([&] { return (pid = standInPid(root)) > 1; }));
    ASSERT_GT(pid, 1);
    EXPECT_NE(pid, previous);
    EXPECT_NE(waitForHttp(environment.port, "/cgi-bin/hello?kbd_core").find("hello from kbd_core"),
              std::string::npos);
}
