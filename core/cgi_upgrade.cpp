// The upgrade commands: start the installer on an uploaded package, report its state.
#include "cgi_protocol.h"
#include "cgi_server.h"
#include "command_runner.h"
#include "log.h"
#include "pthread_detached.h"
#include "safe_strncpy.h"
#include "upgrade_package.h"

#include <cstring>
#include <unistd.h>

int CgiServer::handleUpgrade(int fd, const char *payload, int)
{
    char name[sizeof mUpgradeFileName];
    safeStrncpy(name, payload, sizeof name);
    KBD_LOG_INFO("File name:%s\r\n", name);
    KBD_LOG_INFO("Remove upload temp file...\r\n");
    runCommand("rm " CGI_TEMP_FILE_GLOB " -rf");

    ScopedMutex lock(&mUpgradeMutex);
    if (mUpgradeState == UPGRADE_STATE_UPDATING) {
        reply(fd, CGI_CMD_UPGRADE, 0);
        return 0;
    }
    // Only the base name under which the package was uploaded.
    if (!isPlainFileName(name)) {
        KBD_LOG_ERR("package name %s refused", name);
        setUpgradeIdle();
        reply(fd, CGI_CMD_UPGRADE, 0, CGI_ERR_UPGRADE_FAILED);
        return -1;
    }
    // The running installer reads the name; it changes only while none runs.
    std::memcpy(mUpgradeFileName, name, sizeof name);
    // Updating from here on, so that a package installed before the first status
    // request is reported finished, and a second command 2 starts nothing.
    setUpgradeUpdating();
    workerStarted();
    if (createDetachedThread(nullptr, this, handleUpgradeThread) != 0) {
        workerEnded();
        KBD_LOG_ERR("createDetachedThread fail\n");
        setUpgradeIdle();
        reply(fd, CGI_CMD_UPGRADE, 0, CGI_ERR_UPGRADE_FAILED);
        return -1;
    }
    reply(fd, CGI_CMD_UPGRADE, 1);
    return 0;
}

void *CgiServer::handleUpgradeThread(void *arg)
{
    CgiServer *server = static_cast<CgiServer *>(arg);
    server->handleUpgradeThreadBody();
    server->workerEnded();
    return nullptr;
}

int CgiServer::handleUpgradeThreadBody()
{
    setUpgradeUpdating();
    char name[sizeof mUpgradeFileName];
    safeStrncpy(name, mUpgradeFileName, sizeof name);
    if (!isPlainFileName(name) || installUpgradePackage(std::string(CGI_UPLOAD_DIR) + name) != 0) {
        setUpgradeFailed();
        return -1;
    }
    setUpgradeFinished();
    return 0;
}

int CgiServer::handleGetUpgradeStatus(int fd, const char *, int)
{
    switch (mUpgradeState) {
    case UPGRADE_STATE_FINISHED:
        KBD_LOG_INFO("Finish!\r\n");
        setUpgradeIdle();
        reply(fd, CGI_CMD_GET_UPGRADE_STATUS, 1);
        // The staged files are applied at the next start.
        sleep(3);
        runCommand("reboot");
        return 0;
    case UPGRADE_STATE_UPDATING:
        KBD_LOG_INFO("Updating!\r\n");
        reply(fd, CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPDATING);
        return 0;
    default:
        KBD_LOG_INFO("Fail!\r\n");
        setUpgradeIdle();
        reply(fd, CGI_CMD_GET_UPGRADE_STATUS, 0, CGI_ERR_UPGRADE_FAILED);
        return 0;
    }
}
