// The factory-test server on "/tmp/FactoryToolServer.sock" under $KBD_ROOT, for trying
// keyboard_info and keyboard_status by hand: answers until it is stopped.
#include "cgi_server_double.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    CgiServerDouble server(FACTORY_TOOL_SOCKET_PATH, factoryToolAnswer);
    if (!server.listening()) {
        std::fprintf(stderr, "factory_tool_double: cannot listen on %s\n", FACTORY_TOOL_SOCKET_PATH);
        return 1;
    }
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
