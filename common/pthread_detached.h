#pragma once

#include <pthread.h>

// Starts fn(arg) on a detached thread of system contention scope. Returns 0 when the
// thread runs, otherwise the non-zero result of the failing step (each is logged).
int createDetachedThread(pthread_t *threadId, void *arg, void *(*fn)(void *));
