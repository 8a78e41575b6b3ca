/*
 * Passes records between threads through an intrusive linked list: the queue links the caller's
 * own blocks and copies nothing. A push hands the record over and raises the queue's waiter; a
 * consumer waits, then pops until it gets null, and owns what it pops. List and waiter have
 * separate locks, and where both are held the queue's is taken first. A waiter counts its users,
 * so it outlives a queue that is destroyed or switched to a shared one while others still use it.
 */
#include "list_queue.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <pthread.h>

namespace {

struct ListLink {
    ListLink *next;
};

// What consumers wait on: one per queue, or one for the queues that share it.
struct ListQueueWaiter {
    std::mutex mutex;
    std::condition_variable raisedChanged;
    // A flag, not a count: three pushes before a wait give one wake-up, so the consumer must empty
    // the queue each time.
    bool raised = false;
    std::atomic<unsigned> users{1};

    // The caller keeps the waiter alive (a queue's lock or a user of its own).
    void raise()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            raised = true;
        }
        // Outside the mutex: the woken thread does not block on it at once.
        raisedChanged.notify_one();
    }
    void release()
    {
        // The count starts at 1 for the creating queue. The last user deletes the waiter, so a
        // caller must not touch it after this.
        if (--users == 0)
            delete this;
    }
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
    ListQueueWaiter *waiter; // changed only under the lock
};

QueueLock::QueueLock(ListQueue *queue) : mQueue(queue)
{
    // locked is set once at creation, so lock and unlock pair up. With 0 neither happens, and the
    // list has no protection against a second thread.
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
    queue->waiter = new (std::nothrow) ListQueueWaiter;
    if (!queue->waiter) {
        std::free(queue);
        return nullptr;
    }
    if (locked && pthread_mutex_init(&queue->mutex, nullptr) != 0) {
        delete queue->waiter;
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
            // Full: the oldest leaves as the newest joins, so count stays the same. With maxCount
            // 1 the list is empty in between, and link becomes both head and tail.
            dropped = queue->head;
            queue->head = dropped->next;
            if (!queue->head)
                queue->head = link;
            else
                queue->tail->next = link;
            queue->tail = link;
        }
        // Under the lock: the waiter cannot be swapped for a shared one meanwhile.
        queue->waiter->raise();
    }
    // Outside the lock, so the release function may use this queue without deadlocking.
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
    // Gives up only this queue's claim; queues that share the waiter keep it.
    queue->waiter->release();
    std::free(queue);
}

// The queue's waiter, kept alive for the caller's use.
static ListQueueWaiter *takeWaiter(ListQueue *queue)
{
    // The lock keeps shareListQueueWaiter from swapping out and deleting the waiter before this
    // use is counted.
    QueueLock lock(queue);
    queue->waiter->users++;
    return queue->waiter;
}

bool waitListQueue(ListQueue *queue)
{
    return waitListQueue(queue, std::chrono::steady_clock::time_point::max());
}

bool waitListQueue(ListQueue *queue, std::chrono::steady_clock::time_point deadline)
{
    if (!queue)
        return false;
    ListQueueWaiter *waiter = takeWaiter(queue);
    bool raised;
    {
        std::unique_lock<std::mutex> lock(waiter->mutex);
        // A plain wait, since converting max() to another clock inside wait_until can overflow.
        if (deadline == std::chrono::steady_clock::time_point::max())
            waiter->raisedChanged.wait(lock, [waiter] { return waiter->raised; });
        else
            waiter->raisedChanged.wait_until(lock, deadline, [waiter] { return waiter->raised; });
        raised = waiter->raised;
        waiter->raised = false;
    }
    // Only after the mutex is unlocked, as this may delete the waiter that contains it.
    waiter->release();
    return raised;
}

void wakeListQueue(ListQueue *queue)
{
    if (!queue)
        return;
    QueueLock lock(queue);
    queue->waiter->raise();
}

int shareListQueueWaiter(ListQueue *queue, ListQueue *with)
{
    if (!queue || !with)
        return -1;
    if (queue == with)
        return 0;
    // Taken before locking queue, so two queue locks are never held together and opposite calls
    // cannot deadlock. The use counted here becomes the queue's own claim.
    ListQueueWaiter *shared = takeWaiter(with);
    ListQueueWaiter *own;
    {
        QueueLock lock(queue);
        own = queue->waiter;
        queue->waiter = shared;
    }
    // A record pushed before is still to be seen.
    bool raised;
    {
        // Pushes raise under the queue's lock, so those before the swap have already marked own,
        // and later ones go to shared.
        std::lock_guard<std::mutex> lock(own->mutex);
        raised = own->raised;
    }
    if (raised)
        shared->raise();
    own->release();
    return 0;
}
