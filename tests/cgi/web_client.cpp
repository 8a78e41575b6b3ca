#include "web_client.h"

#include <arpa/inet.h>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool startsWithIgnoreCase(const std::string &text, const std::string &start)
{
    return text.size() >= start.size() && strncasecmp(text.c_str(), start.c_str(), start.size()) == 0;
}

// "http://host:port/" of the arguments' URL when they name no page of their own.
std::string ownPageReferer(const std::vector<std::string> &arguments)
{
    std::string url;
    for (const std::string &argument : arguments) {
        if (startsWithIgnoreCase(argument, "Referer:") || startsWithIgnoreCase(argument, "Origin:") ||
            argument == "-e" || argument == "--referer")
            return std::string();
        if (startsWithIgnoreCase(argument, "http://"))
            url = argument;
    }
    size_t path = url.find('/', std::strlen("http://"));
    return url.empty() ? std::string() : url.substr(0, path) + "/";
}

} // namespace

int pickPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    // Port 0 lets the kernel choose, and getsockname reads the choice back; a failure gives 0.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        address.sin_port = 0;
    ::close(fd);
    return ntohs(address.sin_port);
}

bool accepting(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::string curl(const std::vector<std::string> &arguments)
{
    std::vector<std::string> line = {"curl", "-sS", "-i", "--max-time", "60"};
    std::string referer = ownPageReferer(arguments);
    if (!referer.empty())
        line.insert(line.end(), {"-e", referer});
    line.insert(line.end(), arguments.begin(), arguments.end());
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return std::string();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(output[1], STDOUT_FILENO);
        std::vector<char *> argv;
        for (std::string &argument : line)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp("curl", argv.data());
        _exit(127);
    }
    close(output[1]);
    std::string answer;
    char chunk[4096];
    ssize_t got;
    while ((got = read(output[0], chunk, sizeof chunk)) > 0)
        answer.append(chunk, size_t(got));
    close(output[0]);
    waitpid(pid, nullptr, 0);
    return answer;
}

std::string webAnswer(int code)
{
    // Code 0 gives 14 characters and CRLF, so Content-Length is 16; -1 gives 17.
    std::string body = "{\"result\":\"" + std::to_string(code) + "\"}\r\n";
    return "HTTP/1.1 200 OK\r\nContent-Type:text/html\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}
