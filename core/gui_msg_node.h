#pragma once

#include <cstdint>
#include <cstring>

// The record of the GUI server's two queues. In the receive queue `message` is the
// internal request code (512-572), in the send queue a send code (257-280).
struct GuiMsgNode {
    GuiMsgNode *next;
    int32_t message;
    int32_t fd;         // the request's connection: the reply goes there; -1 when it has none
    int32_t dataLength; // bytes in data
    void *data;         // malloc'ed payload or nullptr, freed by the node's consumer
};

// Frees a node with its payload and closes the connection it still holds (a reply
// that will never be written). Used for nodes a full queue drops.
void releaseGuiMsgNode(void *node);

// The one 32-bit number that a number request carries (its payload is known to hold one).
inline int32_t guiPayloadNumber(const GuiMsgNode &node)
{
    int32_t number;
    std::memcpy(&number, node.data, sizeof number);
    return number;
}
