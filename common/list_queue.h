// The bounded queue through which one thread hands heap records to another.
// A record is a malloc'ed block whose first field is the link to the next record.
// When the queue is full, the oldest record is dropped.
#pragma once

#include <chrono>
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

// Waiting for records instead of looking again and again. Each queue has a waiter
// that every push raises; a raise is kept until the next wait takes it, so a record
// pushed between the consumer's last look and its wait is not missed (and a wait may
// return once for records already taken). A consumer of several queues makes them
// share one waiter and waits on all of them at once.
//
// Returns once the waiter was raised since the last wait (true), or at the deadline
// (false); without a deadline it waits for a raise.
bool waitListQueue(ListQueue *queue);
bool waitListQueue(ListQueue *queue, std::chrono::steady_clock::time_point deadline);
// Raises the waiter without a record: a consumer told to stop sees it at once.
void wakeListQueue(ListQueue *queue);
// From now on pushes onto `queue` raise the waiter of `with`, and waits on either
// queue wait on it. Not while a consumer waits on `queue`. 0, or -1 when one is missing.
int shareListQueueWaiter(ListQueue *queue, ListQueue *with);

// The capacity of every queue of the service.
enum { LIST_QUEUE_MAX_COUNT = 32 };
