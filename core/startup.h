// Start-up of the main service: signals, total memory and the video limits it
// selects, and the reconnect step that runs when the reconnect timer (SIGALRM) expires.
#pragma once

#include <string>

class MainThread;

extern int memTotal;    // MB, -1 when it could not be read
extern int largeMemory; // 1 above 130 MB

void setSignal();
int getMemTotal();
// The total column of the first "Mem:" line of "free -m" output: -1 without one.
int parseMemTotal(const std::string &text);
// Fixes memTotal, largeMemory and videoLimits from a total memory in MB.
void selectVideoLimits(int total);

// Starts the thread that performs the reconnect step after each SIGALRM.
int startReconnectThread();
void handleDeviceDisconnect(MainThread *mainThread);

// Makes sure descriptors 0-2 are open, so no socket of the service ever gets them.
void ensureStandardDescriptors();
