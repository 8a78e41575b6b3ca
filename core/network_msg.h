// The record of the network module's work and event queues, and their codes.
#pragma once

#include <cstdint>

struct NetworkMsg {
    NetworkMsg *next;
    int32_t type;
};

enum NetworkWork {
    NETWORK_WORK_INIT = 256,
    NETWORK_WORK_UPDATE = 257,
};

enum NetworkEvent {
    NETWORK_MSG_INITING = 512,
    NETWORK_MSG_SET_NETWORK_FAIL = 513,
    NETWORK_MSG_SET_NETWORK_SUCC = 514,
    NETWORK_MSG_LINK_UP = 515,
    NETWORK_MSG_LINK_DOWN = 516,
};
