#include "list_queue.h"

#include "test_deadline.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Record {
    Record *next;
    int value;
    // A second allocation inside the record, so freeing the record alone would leak. It makes the
    // release callback necessary.
    char *owned;
};

Record *makeRecord(int value)
{
    Record *record = static_cast<Record *>(std::calloc(1, sizeof(Record)));
    record->value = value;
    record->owned = static_cast<char *>(std::malloc(16));
    return record;
}

// Counts releases by the queue and by the tests alike, since both go through releaseRecord. It is
// global, so tests that check it reset it first.
std::atomic<int> released{0};

void releaseRecord(void *pointer)
{
    Record *record = static_cast<Record *>(pointer);
    std::free(record->owned);
    std::free(record);
    released++;
}

} // namespace

TEST(ListQueue, FullQueueDropsTheOldestAndReleasesIt)
{
    released = 0;
    ListQueue *queue = createListQueue(32, 1, releaseRecord);
    // 33 records go into 32 places, so the last push drops record 1. That push still returns 0,
    // because the new record was taken.
    for (int i = 1; i <= 33; ++i)
        ASSERT_EQ(pushListQueue(queue, makeRecord(i)), 0);
    EXPECT_EQ(getListQueueCount(queue), 32);
    EXPECT_EQ(released, 1);
    // The survivors are 2 to 33 and come out in the order they were pushed.
    for (int i = 2; i <= 33; ++i) {
        Record *record = static_cast<Record *>(popListQueue(queue));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->value, i);
        releaseRecord(record);
    }
    EXPECT_EQ(popListQueue(queue), nullptr);
    EXPECT_EQ(getListQueueCount(queue), 0);
    destroyListQueue(queue);
}

TEST(ListQueue, MissingQueueOrRecord)
{
    // Created without a release callback, which the queue accepts.
    ListQueue *queue = createListQueue(4, 1);
    EXPECT_EQ(getListQueueCount(nullptr), -1);
    EXPECT_EQ(popListQueue(nullptr), nullptr);
    void *record = std::calloc(1, sizeof(Record));
    EXPECT_EQ(pushListQueue(nullptr, record), -1); // not taken: the caller keeps it
    std::free(record);
    EXPECT_EQ(pushListQueue(queue, nullptr), -1);
    EXPECT_EQ(getListQueueCount(queue), 0);
    destroyListQueue(queue);
    destroyListQueue(nullptr);
}

TEST(ListQueue, CapacityOneKeepsTheNewest)
{
    released = 0;
    ListQueue *queue = createListQueue(1, 0, releaseRecord);
    pushListQueue(queue, makeRecord(1));
    pushListQueue(queue, makeRecord(2));
    Record *record = static_cast<Record *>(popListQueue(queue));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->value, 2);
    releaseRecord(record);
    destroyListQueue(queue);
    // Record 1 was released by the queue when record 2 displaced it, record 2 by the test after
    // popping it. A count of 3 would mean a popped record was released again.
    EXPECT_EQ(released, 2);
}

TEST(ListQueue, DestroyReleasesWhatIsLeft)
{
    released = 0;
    ListQueue *queue = createListQueue(32, 1, releaseRecord);
    for (int i = 0; i < 5; ++i)
        pushListQueue(queue, makeRecord(i));
    destroyListQueue(queue);
    EXPECT_EQ(released, 5);
}

TEST(ListQueue, ProducersAndOneConsumerLoseNothingBelowCapacity)
{
    // Room for 1048576 records, far more than the 4000 pushed, so none may be dropped however
    // slowly the consumer runs.
    ListQueue *queue = createListQueue(1u << 20, 1, releaseRecord);
    std::thread producers[4];
    for (int p = 0; p < 4; ++p)
        producers[p] = std::thread([queue, p] {
            for (int i = 0; i < 1000; ++i)
                pushListQueue(queue, makeRecord(p * 1000 + i));
        });
    int seen = 0;
    long sum = 0;
    while (seen < 4000) {
        if (Record *record = static_cast<Record *>(popListQueue(queue))) {
            sum += record->value;
            releaseRecord(record);
            seen++;
        }
    }
    for (std::thread &producer : producers)
        producer.join();
    // The values are 0 to 3999, each pushed once, and add up to 7998000. Together with the count
    // of 4000 this reveals a record that was lost and another delivered twice.
    EXPECT_EQ(sum, 3999L * 4000 / 2);
    destroyListQueue(queue);
}

TEST(ListQueue, ConsumerThatWaitsMissesNoRecord)
{
    ListQueue *queue = createListQueue(1u << 20, 1, releaseRecord);
    std::thread producers[4];
    for (int p = 0; p < 4; ++p)
        producers[p] = std::thread([queue, p] {
            for (int i = 0; i < 1000; ++i) {
                pushListQueue(queue, makeRecord(p * 1000 + i));
                // Each producer pauses ten times, at i = p, 100 + p and so on, which gives the
                // consumer the chance to find the queue empty and really wait.
                if (i % 100 == p)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    int seen = 0, timedOut = 0;
    long sum = 0;
    // Popping comes first and waiting only follows an empty queue. After a wait the loop pops
    // again without assuming a record, as the raise may belong to one already taken.
    while (seen < 4000 && timedOut == 0) {
        if (Record *record = static_cast<Record *>(popListQueue(queue))) {
            sum += record->value;
            releaseRecord(record);
            seen++;
        } else if (!waitListQueue(queue, std::chrono::steady_clock::now() + std::chrono::seconds(5))) {
            // Five seconds without a raise means a wake-up was missed. The loop ends there so that
            // the test fails instead of hanging.
            timedOut++;
        }
    }
    for (std::thread &producer : producers)
        producer.join();
    EXPECT_EQ(timedOut, 0);
    EXPECT_EQ(sum, 3999L * 4000 / 2);
    destroyListQueue(queue);
}

TEST(ListQueue, WaitKeepsOneRaiseAndEndsAtItsDeadline)
{
    using Clock = std::chrono::steady_clock;
    ListQueue *queue = createListQueue(LIST_QUEUE_MAX_COUNT, 1, releaseRecord);
    // Pushed and taken before the wait: the wait still returns at once, once.
    pushListQueue(queue, makeRecord(1));
    pushListQueue(queue, makeRecord(2));
    releaseRecord(popListQueue(queue));
    releaseRecord(popListQueue(queue));
    Clock::time_point start = Clock::now();
    EXPECT_TRUE(waitListQueue(queue, start + std::chrono::seconds(5)));
    EXPECT_LT(Clock::now() - start, testDeadline(std::chrono::seconds(1)));
    start = Clock::now();
    EXPECT_FALSE(waitListQueue(queue, start + std::chrono::milliseconds(50)));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
    // A deadline already past.
    EXPECT_FALSE(waitListQueue(queue, Clock::now()));
    EXPECT_FALSE(waitListQueue(nullptr));
    destroyListQueue(queue);
}

TEST(ListQueue, WakeEndsAWaitWithoutDeadline)
{
    ListQueue *queue = createListQueue(LIST_QUEUE_MAX_COUNT, 1, releaseRecord);
    std::atomic<bool> stop{false}, ended{false};
    std::thread consumer([&] {
        // The flag is tested again after each wait, since a return from the wait does not say why
        // it ended.
        while (!stop)
            waitListQueue(queue);
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ended);
    // The flag must be set before the wake. The other way round, the consumer could wake, still
    // read false and wait again with nothing left to end it.
    stop = true;
    wakeListQueue(queue);
    consumer.join();
    EXPECT_TRUE(ended);
    destroyListQueue(queue);
}

TEST(ListQueue, SharedWaiterWakesForEveryQueue)
{
    ListQueue *queues[3];
    for (ListQueue *&queue : queues)
        queue = createListQueue(LIST_QUEUE_MAX_COUNT, 1, releaseRecord);
    // Pushed before the sharing: the shared waiter is raised for it all the same.
    pushListQueue(queues[2], makeRecord(7));
    EXPECT_EQ(shareListQueueWaiter(queues[1], queues[0]), 0);
    EXPECT_EQ(shareListQueueWaiter(queues[2], queues[0]), 0);
    EXPECT_EQ(shareListQueueWaiter(nullptr, queues[0]), -1);
    auto deadline = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(5); };
    // Queue 0 is empty; the raise comes from the record that was already in queue 2 when it
    // joined.
    EXPECT_TRUE(waitListQueue(queues[0], deadline()));
    releaseRecord(popListQueue(queues[2]));
    // Runs through all nine pairs of waiting queue and pushed queue. Each wait uses up the raise
    // of its own push, so the next pair starts with the waiter lowered.
    for (int round = 0; round < 3; ++round) {
        for (int which = 0; which < 3; ++which) {
            std::thread producer([&] {
                // The delay lets the wait begin first in the usual case, so that a sleeping
                // consumer is woken and not just an earlier raise found.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                pushListQueue(queues[which], makeRecord(which));
            });
            // Any of the queues waits on the one waiter.
            EXPECT_TRUE(waitListQueue(queues[round], deadline())) << which;
            producer.join();
            Record *record = static_cast<Record *>(popListQueue(queues[which]));
            ASSERT_NE(record, nullptr);
            releaseRecord(record);
        }
    }
    // The queues go in any order; the waiter with the last of them.
    destroyListQueue(queues[0]);
    // Queue 0 lent its waiter to the others and is already destroyed, yet a push to queue 1 must
    // still wake a wait on queue 2.
    pushListQueue(queues[1], makeRecord(1));
    EXPECT_TRUE(waitListQueue(queues[2], deadline()));
    destroyListQueue(queues[2]);
    destroyListQueue(queues[1]);
}
