#include "cgi_program.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

CgiRequest cgiPost(const std::string &contentType, const std::string &body)
{
    CgiRequest request;
    request.environment = {
        {"GATEWAY_INTERFACE", "CGI/1.1"},
        {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"SERVER_SOFTWARE", "test"},
        {"REQUEST_METHOD", "POST"},
        {"SCRIPT_NAME", "/cgi-bin/test"},
        {"REMOTE_ADDR", "127.0.0.1"},
        {"HTTP_HOST", "192.168.1.10"},
        {"HTTP_REFERER", "http://192.168.1.10/maintain.html"},
        {"CONTENT_TYPE", contentType},
        {"CONTENT_LENGTH", std::to_string(body.size())},
    };
    request.body = body;
    return request;
}

CgiRequest cgiGet(const std::string &query)
{
    CgiRequest request = cgiPost("", "");
    request.environment["REQUEST_METHOD"] = "GET";
    request.environment["QUERY_STRING"] = query;
    request.environment.erase("CONTENT_TYPE");
    request.environment.erase("CONTENT_LENGTH");
    return request;
}

CgiRequest withVariables(CgiRequest request, const std::map<std::string, std::string> &variables)
{
    for (const auto &variable : variables) {
        if (variable.second.empty())
            request.environment.erase(variable.first);
        else
            request.environment[variable.first] = variable.second;
    }
    return request;
}

CgiResult runCgiProgram(const TestRoot &root, const std::string &program, const CgiRequest &request)
{
    // Beside the device root's folders, not in its /tmp, which the program itself uses;
    // one file per run, for programs run at once.
    static std::atomic<int> runs(0);
    std::string inputName = "/cgi-stdin-" + std::to_string(runs++);
    std::string input = root.path(inputName);
    root.writeFile(inputName, request.body);
    // Opened here, so that the test sees how far the program read it. Close-on-exec, as
    // the pipe: a program started meanwhile from another thread must not hold them open.
    int inputFd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    int output[2];
    if (inputFd < 0 || pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("input or pipe failed");
    std::string path = builtProgram(program);
    // Everything the child needs is built here: tests start programs from several
    // threads at once, and a child that allocates may wait for ever on an allocator lock
    // another thread held at the fork (seen under ASan and qemu-user).
    std::map<std::string, std::string> environment = request.environment;
    environment["KBD_ROOT"] = root.root();
    // QEMU_LD_PREFIX: where qemu-user finds the loader when the tests run emulated.
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "PATH", "QEMU_LD_PREFIX"})
        if (const char *value = std::getenv(name))
            environment.emplace(name, value);
    std::vector<std::string> variables;
    for (const auto &variable : environment)
        variables.push_back(variable.first + "=" + variable.second);
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char *argv[] = {path.data(), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inputFd, STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        if (request.beforeStart)
            request.beforeStart();
        execve(path.c_str(), argv, envp.data());
        _exit(127);
    }
    close(output[1]);
    CgiResult result;
    char chunk[4096];
    ssize_t got;
    while ((got = read(output[0], chunk, sizeof chunk)) > 0) {
        result.output.append(chunk, size_t(got));
        if (request.onOutput)
            request.onOutput(result.output);
    }
    close(output[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    result.inputRead = int64_t(::lseek(inputFd, 0, SEEK_CUR));
    ::close(inputFd);
    ::unlink(input.c_str());
    return result;
}

std::string jsonAnswer(int code)
{
    std::string body = "{\"result\":\"" + std::to_string(code) + "\"}\r\n";
    return "Content-Type:text/html\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}
