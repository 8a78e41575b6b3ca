#include "main_thread.h"
#include "startup.h"

#include <cstdio>

int main()
{
    // The log is read through pipes as often as on a terminal: line by line.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    ensureStandardDescriptors();
    // Ready before SIGALRM can arrive: its handler hands each expiry to this thread.
    startReconnectThread();
    setSignal();
    selectVideoLimits(getMemTotal());
    std::printf("MEM:%d\n", memTotal);

    mainLoop = new MainThread();
    if (mainLoop->init() != 0) {
        std::printf("mainLoop->init failed\n");
        delete mainLoop;
        return -1;
    }
    if (mainLoop->run() != 0) {
        std::printf("mainLoop->run failed\n");
        delete mainLoop;
        return -1;
    }
    delete mainLoop;
    return 0;
}
