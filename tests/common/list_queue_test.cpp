#include "list_queue.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Record {
    Record *next;
    int value;
    char *owned;
};

Record *makeRecord(int value)
{
    Record *record = static_cast<Record *>(std::calloc(1, sizeof(Record)));
    record->value = value;
    record->owned = static_cast<char *>(std::malloc(16));
    return record;
}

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
    for (int i = 1; i <= 33; ++i)
        ASSERT_EQ(pushListQueue(queue, makeRecord(i)), 0);
    EXPECT_EQ(getListQueueCount(queue), 32);
    EXPECT_EQ(released, 1);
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
    EXPECT_EQ(sum, 3999L * 4000 / 2);
    destroyListQueue(queue);
}
