/*
 * Counts alarm expiries in a semaphore, which reconnectTimerInit must set up before one is posted
 * or awaited.
 */
#include "reconnect_timer.h"

#include <atomic>
#include <cerrno>
#include <semaphore.h>
#include <unistd.h>

namespace {
sem_t expirySemaphore;
std::atomic<unsigned> lastArmed{0};
} // namespace

int reconnectTimerInit()
{
    return sem_init(&expirySemaphore, 0, 0);
}

void reconnectTimerArm(unsigned seconds)
{
    lastArmed = seconds;
    alarm(seconds);
}

unsigned reconnectTimerLastArmed()
{
    return lastArmed;
}

void reconnectTimerExpired()
{
    sem_post(&expirySemaphore);
}

void reconnectTimerWaitExpiry()
{
    // A signal, SIGALRM included, can interrupt the wait; only EINTR repeats it.
    while (sem_wait(&expirySemaphore) != 0 && errno == EINTR) {
    }
}
