// The bounded queue through which one thread hands heap records to another.
// A record is a malloc'ed block whose first field is the link to the next record.
// When the queue is full, the oldest record is dropped.
#pragma once

#include <cstdint>

struct ListQueue;

// Frees a record that the queue drops itself (on overflow and in destroyListQueue)
// with everything the record owns; without one, the queue frees the record alone.
typedef void (*ListQueueRelease)(void *record);

ListQueue *createListQueue(uint32_t maxCount, uint8_t locked, ListQueueRelease release = nullptr);
int pushListQueue(ListQueue *queue, void *record);
void *popListQueue(ListQueue *queue);
int getListQueueCount(ListQueue *queue);
void foreachListQueue(ListQueue *queue, void (*function)(void *record));
void destroyListQueue(ListQueue *queue);

// The capacity of every queue of the service.
enum { LIST_QUEUE_MAX_COUNT = 32 };
