/*
 * Allocates and frees a frame node together with its separate data block, so a caller gets both or
 * neither.
 */
#include "video_frame_node.h"

#include <cstdlib>

VideoFrameNode *allocVideoFrameNode(uint32_t length)
{
    VideoFrameNode *node = static_cast<VideoFrameNode *>(std::calloc(1, sizeof(VideoFrameNode)));
    if (!node)
        return nullptr;
    // malloc(0) may return null, which would look like a failure.
    node->data = static_cast<uint8_t *>(std::malloc(length ? length : 1));
    if (!node->data) {
        std::free(node);
        return nullptr;
    }
    node->length = length;
    return node;
}

void freeVideoFrameNode(void *record)
{
    VideoFrameNode *node = static_cast<VideoFrameNode *>(record);
    if (!node)
        return;
    std::free(node->data);
    std::free(node);
}
