#include "list_queue.h"

#include <cstdlib>
#include <pthread.h>

namespace {

struct ListLink {
    ListLink *next;
};

class QueueLock {
public:
    explicit QueueLock(ListQueue *queue);
    ~QueueLock();
    QueueLock(const QueueLock &) = delete;
    QueueLock &operator=(const QueueLock &) = delete;

private:
    ListQueue *mQueue;
};

} // namespace

struct ListQueue {
    ListLink *head;
    ListLink *tail;
    uint32_t count;
    uint32_t maxCount;
    uint8_t locked;
    pthread_mutex_t mutex;
    ListQueueRelease release;
};

QueueLock::QueueLock(ListQueue *queue) : mQueue(queue)
{
    if (mQueue->locked)
        pthread_mutex_lock(&mQueue->mutex);
}

QueueLock::~QueueLock()
{
    if (mQueue->locked)
        pthread_mutex_unlock(&mQueue->mutex);
}

static void releaseRecord(ListQueue *queue, ListLink *record)
{
    if (queue->release)
        queue->release(record);
    else
        std::free(record);
}

ListQueue *createListQueue(uint32_t maxCount, uint8_t locked, ListQueueRelease release)
{
    ListQueue *queue = static_cast<ListQueue *>(std::calloc(1, sizeof(ListQueue)));
    if (!queue)
        return nullptr;
    queue->maxCount = maxCount;
    queue->locked = locked;
    queue->release = release;
    if (locked && pthread_mutex_init(&queue->mutex, nullptr) != 0) {
        std::free(queue);
        return nullptr;
    }
    return queue;
}

int pushListQueue(ListQueue *queue, void *record)
{
    if (!queue || !record)
        return -1;
    ListLink *link = static_cast<ListLink *>(record);
    link->next = nullptr;
    ListLink *dropped = nullptr;
    {
        QueueLock lock(queue);
        if (!queue->head) {
            queue->head = queue->tail = link;
            queue->count = 1;
        } else if (queue->count != queue->maxCount) {
            queue->tail->next = link;
            queue->tail = link;
            queue->count++;
        } else {
            dropped = queue->head;
            queue->head = dropped->next;
            if (!queue->head)
                queue->head = link;
            else
                queue->tail->next = link;
            queue->tail = link;
        }
    }
    if (dropped)
        releaseRecord(queue, dropped);
    return 0;
}

void *popListQueue(ListQueue *queue)
{
    if (!queue)
        return nullptr;
    QueueLock lock(queue);
    ListLink *record = queue->head;
    if (!record)
        return nullptr;
    queue->head = record->next;
    if (!queue->head)
        queue->tail = nullptr;
    queue->count--;
    record->next = nullptr;
    return record;
}

int getListQueueCount(ListQueue *queue)
{
    if (!queue)
        return -1;
    QueueLock lock(queue);
    return int(queue->count);
}

void foreachListQueue(ListQueue *queue, void (*function)(void *record))
{
    if (!queue || !function)
        return;
    for (ListLink *record = queue->head; record; record = record->next)
        function(record);
}

void destroyListQueue(ListQueue *queue)
{
    if (!queue)
        return;
    while (void *record = popListQueue(queue))
        releaseRecord(queue, static_cast<ListLink *>(record));
    if (queue->locked)
        pthread_mutex_destroy(&queue->mutex);
    std::free(queue);
}
