// The main service's end of the GUI sockets. The accept thread reads each request on
// "/tmp/Server.sock" and queues it for the main loop; the send thread writes replies
// on the request's connection, and the notify thread notifications on new
// connections to "/tmp/Client.sock", each within a deadline of its own, so that a GUI
// program that takes no notification holds no reply. Factory reset and reboot are
// carried out by the accept thread.
#pragma once

#include "gui_msg_node.h"
#include "list_queue.h"

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <string>
#include <vector>

class GuiServer;
struct GuiMessageHeader;

typedef int (*GuiServerCallback)(int fd, char *buffer, int len, GuiServer *server);

enum { GUI_MAX_CLIENTS = 10 };

class GuiServer {
public:
    GuiServer();
    ~GuiServer();
    GuiServer(const GuiServer &) = delete;
    GuiServer &operator=(const GuiServer &) = delete;

    // Listens on "/tmp/Server.sock", starts the threads, then the GUI program.
    int run();

    // A reply or a notification: each goes to the queue of its own thread.
    int postSendMessage(const GuiMsgNode &node);
    int postRecvMessage(const GuiMsgNode &node);
    // The next request for the main loop, or nullptr.
    GuiMsgNode *takeRecvMessage();

    std::atomic<int> running; // read by both threads
    int listenFd;
    int clientFds[GUI_MAX_CLIENTS]; // accepted connections whose request is not read yet
    GuiServerCallback callback;
    ListQueue *sendQueue;   // replies
    ListQueue *notifyQueue; // notifications
    ListQueue *recvQueue;
    pthread_t workThread;
    pthread_t notifyThread;
};

int setGuiServerCallback(GuiServer *server, GuiServerCallback callback);
int initServer(GuiServer *server);
int createGuiServer(GuiServer *server);
int GuiServerHandle(int fd, char *buffer, int len, GuiServer *server);

int createLocalTcpServer(const char *path);
int waitLocalTcpServerMsg(GuiServer *server);
void closeGuiLocalServer(GuiServer *server);

int sendSocketMessage(int fd, const GuiMessageHeader *header, const void *payload, int length);
// Writes the reply that a send-queue node carries on its request's connection and
// closes it; the node's payload is freed.
void sendGuiReply(GuiMsgNode *node);
// Connects to "/tmp/Client.sock" before the deadline; -1 when nobody listens or time ran out.
int connectGuiClientSocket(std::chrono::steady_clock::time_point deadline);
int sendGuiSocketMessage(int fd, int type, const void *payload, int length,
                         std::chrono::steady_clock::time_point deadline);
void closeGuiClientSocket(int fd);

void factoryReset();
void systemReboot();
