// One frame on its way from the RTSP client thread to the decoder feed thread. The
// producer allocates the node and its data (allocVideoFrameNode) and gives both up
// by pushing; the consumer, or the queue when it drops the oldest frame, frees both
// (freeVideoFrameNode, also the queue's release function).
#pragma once

#include <cstdint>

struct VideoFrameNode {
    VideoFrameNode *next; // the list queue's link
    // The frame description as the RTSP client library reports it.
    uint32_t codec;
    uint32_t kind;
    uint32_t length; // bytes at data
    uint16_t width;
    uint16_t height;
    uint32_t vpsLength;
    uint32_t spsLength;
    uint32_t ppsLength;
    uint32_t timeUsec;
    uint32_t timeSec;
    uint32_t refFrames;
    uint8_t *data; // Annex B byte stream, start codes included
};

// A cleared node with room for length bytes at data, or none when memory runs out
// (nothing is left allocated then).
VideoFrameNode *allocVideoFrameNode(uint32_t length);
// Frees a node and its data; none does nothing.
void freeVideoFrameNode(void *record);
