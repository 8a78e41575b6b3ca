// The main service's end of "/tmp/CgiServer.sock": the web server's CGI programs send
// one command per connection (upgrade, settings import and export, parameters, MAC,
// boot logo). The server thread carries out each command itself, one after the
// other; only the upgrade unpacking and the settings export run on threads of their
// own, whose state later commands report.
#pragma once

#include "cgi_protocol.h"

#include <atomic>
#include <pthread.h>

// The web server and the outside settings scripts, and the files the commands share
// with the CGI programs (device paths).
#define WEB_SERVER_PATH "/mnt/mtd/oem/bin/boa"
#define WEB_SERVER_STOP_COMMAND "killall -9 boa"
#define IMPORT_SCRIPT_PATH "/mnt/mtd/oem/bin/import.sh"
#define EXPORT_SCRIPT_PATH "/mnt/mtd/oem/bin/export.sh"
#define BOOT_LOGO_PATH "/mnt/mtd/oem/bootLogo.jpg"
#define DEFAULT_CONFIG_BACKUP_DIR "/mnt/mtd/param/default/backup"

class CgiServer;

typedef int (*CgiServerCallback)(int fd, char *message, int len, CgiServer *server);

enum { CGI_MAX_CLIENTS = 10 };

enum UpgradeState {
    UPGRADE_STATE_IDLE = 0,
    UPGRADE_STATE_FINISHED = 1,
    UPGRADE_STATE_FAILED = 2,
    UPGRADE_STATE_UPDATING = 3,
};

enum ExportState {
    EXPORT_STATE_IDLE = 0,
    EXPORT_STATE_DONE = 1,
    EXPORT_STATE_FAILED = 2,
    EXPORT_STATE_RUNNING = 3,
};

// The socket server handle.
struct LocalTcpServer {
    std::atomic<int> running; // 1 while the accept loop may run
    int listenFd;
    CgiServerCallback callback;
    pthread_t thread;
    bool threadStarted;
    int clientFds[CGI_MAX_CLIENTS]; // accepted connections; 0 for a free slot
};

class CgiServer {
public:
    CgiServer();
    ~CgiServer();
    CgiServer(const CgiServer &) = delete;
    CgiServer &operator=(const CgiServer &) = delete;

    // (Re)starts the server thread, listening, then the web server. 0 or -1.
    int init();
    int deinit();
    int run();
    int stop();

    // Writes the header, then the payload when there is one. 0 or -1.
    int sendSocketMessage(int fd, const CgiMessageHeader *header, const void *payload, int length);
    // Replies with a header of the command, result and state code, and no payload.
    int reply(int fd, int type, int result, int errorCode = 0);

    static int cgiServerFunctionHandle(int fd, char *message, int len, CgiServer *server);

    void setUpgradeIdle() { mUpgradeState = UPGRADE_STATE_IDLE; }
    void setUpgradeFinished() { mUpgradeState = UPGRADE_STATE_FINISHED; }
    void setUpgradeFailed() { mUpgradeState = UPGRADE_STATE_FAILED; }
    void setUpgradeUpdating() { mUpgradeState = UPGRADE_STATE_UPDATING; }
    int getUpgradeState() const { return mUpgradeState; }
    int getExportState() const { return mExportState; }

    // The worker threads' bodies, also callable directly.
    int handleUpgradeThreadBody();
    int handleExportThreadBody();

    // Command handlers, each with the request's connection and the payload behind the
    // header (at least as long as the command needs).
    int handleUpgradeUpload(int fd, const char *payload, int length);
    int handleUpgrade(int fd, const char *payload, int length);
    int handleGetUpgradeStatus(int fd, const char *payload, int length);
    int handleImportUpload(int fd, const char *payload, int length);
    int handleQuery5(int fd, const char *payload, int length);
    int handleExportDownload(int fd, const char *payload, int length);
    int handleImport(int fd, const char *payload, int length);
    int handleExport(int fd, const char *payload, int length);
    int handleSetParam(int fd, const char *payload, int length);
    int handleOnCgiSetMac(int fd, const char *payload, int length);
    int handleSetBootLogo(int fd, const char *payload, int length);

private:
    int deinitLocked();
    static void *cgiServerThread(void *server);
    // Counts a worker thread in and out, so the destructor can wait for it.
    void workerStarted() { ++mWorkers; }
    void workerEnded() { --mWorkers; }
    static void *handleUpgradeThread(void *server);
    static void *handleExportThread(void *server);

    std::atomic<int> mUpgradeState;
    char mUpgradeFileName[CGI_FILE_NAME_LEN];
    pthread_mutex_t mUpgradeMutex;
    pthread_mutex_t mMutex;
    std::atomic<int> mExportState;
    LocalTcpServer *mHandle;
    std::atomic<int> mWorkers;
};

// Locks one of CgiServer's mutexes for the life of the object.
class ScopedMutex {
public:
    explicit ScopedMutex(pthread_mutex_t *mutex) : mMutex(mutex), mLocked(pthread_mutex_lock(mutex) == 0) {}
    ~ScopedMutex()
    {
        if (mLocked)
            pthread_mutex_unlock(mMutex);
    }
    ScopedMutex(const ScopedMutex &) = delete;
    ScopedMutex &operator=(const ScopedMutex &) = delete;

private:
    pthread_mutex_t *mMutex;
    bool mLocked;
};

LocalTcpServer *cgiServerInit();
int setCgiServerCallback(LocalTcpServer *handle, CgiServerCallback callback);
