// OpenSSL's thread-lock callbacks. With OpenSSL 1.1 and later the library
// locks itself and the setters do nothing; the functions stay so that a build
// against the 1.0 series gets its locks.
#include <atomic>
#include <cstdlib>
#include <openssl/crypto.h>
#include <pthread.h>

#include "onvif_client_api.h"

// OpenSSL only declares this struct and hands pointers to it back to the callbacks; the
// application defines the contents, so the name must stay.
struct CRYPTO_dynlock_value {
    pthread_mutex_t mutex;
};

namespace {

enum { ONVIF_SOAP_EOM = 20 }; // the toolkit's out-of-memory code

// Every request's cleanup reads the table on its own thread.
std::atomic<pthread_mutex_t *> sslLocks{nullptr};
int sslLockCount = 0;

} // namespace

unsigned long onvifSslIdCallback()
{
    return static_cast<unsigned long>(pthread_self());
}

// OpenSSL combines CRYPTO_LOCK or CRYPTO_UNLOCK with a read or write bit. Only the lock bit is
// tested, so readers exclude each other too.
void onvifSslLockCallback(int mode, int n, const char *, int)
{
    pthread_mutex_t *locks = sslLocks.load();
    if (!locks || n < 0 || n >= sslLockCount)
        return;
    if (mode & CRYPTO_LOCK)
        pthread_mutex_lock(&locks[n]);
    else
        pthread_mutex_unlock(&locks[n]);
}

CRYPTO_dynlock_value *onvifSslDynLockCreate(const char *, int)
{
    CRYPTO_dynlock_value *lock = static_cast<CRYPTO_dynlock_value *>(malloc(sizeof(CRYPTO_dynlock_value)));
    if (lock)
        pthread_mutex_init(&lock->mutex, nullptr);
    return lock;
}

void onvifSslDynLockLock(int mode, CRYPTO_dynlock_value *lock, const char *, int)
{
    if (!lock)
        return;
    if (mode & CRYPTO_LOCK)
        pthread_mutex_lock(&lock->mutex);
    else
        pthread_mutex_unlock(&lock->mutex);
}

void onvifSslDynLockDestroy(CRYPTO_dynlock_value *lock, const char *, int)
{
    if (!lock)
        return;
    pthread_mutex_destroy(&lock->mutex);
    free(lock);
}

// Returns 0, or the out-of-memory code with no callback installed.
int onvifSslThreadSetup()
{
    int count = CRYPTO_num_locks();
    pthread_mutex_t *locks = static_cast<pthread_mutex_t *>(malloc(sizeof(pthread_mutex_t) * count));
    if (!locks)
        return ONVIF_SOAP_EOM;
    for (int i = 0; i < count; i++)
        pthread_mutex_init(&locks[i], nullptr);
    // Stored before the table is published, so a callback that finds the new table also finds its
    // length.
    sslLockCount = count;
    sslLocks = locks;
    CRYPTO_set_id_callback(onvifSslIdCallback);
    CRYPTO_set_locking_callback(onvifSslLockCallback);
    CRYPTO_set_dynlock_create_callback(onvifSslDynLockCreate);
    CRYPTO_set_dynlock_lock_callback(onvifSslDynLockLock);
    CRYPTO_set_dynlock_destroy_callback(onvifSslDynLockDestroy);
    return 0;
}

void onvifSslThreadCleanup()
{
    // The exchange gives the table to one caller; a call that finds none returns at once, so
    // repeated cleanup does not free it twice.
    pthread_mutex_t *locks = sslLocks.exchange(nullptr);
    if (!locks)
        return;
    // The callbacks are taken out before the mutexes they use are destroyed.
    CRYPTO_set_id_callback(nullptr);
    CRYPTO_set_locking_callback(nullptr);
    CRYPTO_set_dynlock_create_callback(nullptr);
    CRYPTO_set_dynlock_lock_callback(nullptr);
    CRYPTO_set_dynlock_destroy_callback(nullptr);
    for (int i = 0; i < sslLockCount; i++)
        pthread_mutex_destroy(&locks[i]);
    free(locks);
    sslLockCount = 0;
}
