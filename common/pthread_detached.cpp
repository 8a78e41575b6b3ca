/*
 * Sets up thread attributes, starts the thread with them and returns the error code of the first
 * step that fails.
 */
#include "pthread_detached.h"

#include "log.h"

int createDetachedThread(pthread_t *threadId, void *arg, void *(*fn)(void *))
{
    pthread_attr_t attr;
    int result = pthread_attr_init(&attr);
    if (result != 0) {
        KBD_LOG_ERR("pthread_attr_init error");
        return result;
    }
    pthread_t thread;
    // Each step runs only if the one before succeeded, and *threadId is written only once the
    // thread exists.
    if ((result = pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM)) != 0)
        KBD_LOG_ERR("pthread_attr_setscope error");
    else if ((result = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED)) != 0)
        KBD_LOG_ERR("pthread_attr_setdetachstate error");
    else if ((result = pthread_create(&thread, &attr, fn, arg)) != 0)
        KBD_LOG_ERR("pthread_create error");
    else if (threadId)
        *threadId = thread;
    pthread_attr_destroy(&attr);
    return result;
}
