// The CGI commands for uploads, settings import and export, parameters, MAC and boot
// logo. The upgrade commands are in cgi_upgrade.cpp.
#include "cgi_protocol.h"
#include "cgi_server.h"
#include "command_runner.h"
#include "config_xml.h"
#include "device_files.h"
#include "device_path.h"
#include "log.h"
#include "pthread_detached.h"
#include "safe_strncpy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The copy of the current settings that a failed parameter write is undone from.
const char *const configCopyPath = CONFIG_FILE_PATH ".backup";

// Everything a settings change needs from the request, each text terminated.
struct ParamTexts {
    // Sized from the fields of NetworkInfo, so copyWhole measures each text against the setting it
    // will end up in.
    char ip[sizeof(NetworkInfo::ip)];
    char mask[sizeof(NetworkInfo::mask)];
    char gateway[sizeof(NetworkInfo::gateway)];
    char mac[sizeof(NetworkInfo::mac)];
};

// Copies a text field of the request into a settings field; false when it does not
// fit there whole (a shortened address could be another valid one).
template <size_t From, size_t To> bool copyWhole(char (&to)[To], const char (&from)[From])
{
    // Bounded by the source array, because a request field may be filled to its last byte without
    // a terminator.
    size_t length = strnlen(from, From);
    // An equal length is refused too, since the terminator needs a byte: a 16-byte field takes at
    // most 15 characters.
    if (length >= To)
        return false;
    std::memcpy(to, from, length);
    // Clears at least one byte, which terminates the text, and leaves no uninitialised bytes
    // behind it.
    std::memset(to + length, 0, To - length);
    return true;
}

void rebootAfter(unsigned seconds)
{
    // Blocks the calling thread, so handlers send their reply before they come here.
    sleep(seconds);
    runCommand("reboot");
}

bool copyCurrentConfig()
{
    // With an error_code the copy reports a failure here instead of throwing an exception through
    // the handler.
    std::error_code error;
    fs::copy_file(devicePath(CONFIG_FILE_PATH), devicePath(configCopyPath), fs::copy_options::overwrite_existing,
                  error);
    if (error)
        KBD_LOG_ERR("copy %s failed: %s", CONFIG_FILE_PATH, error.message().c_str());
    return !error;
}

bool writeSettings(const char *path, const NetworkInfo &network, const SystemSetting &setting)
{
    return setNetworkAndSystemInfo(path, &network, &setting) == 0;
}

} // namespace

int CgiServer::handleUpgradeUpload(int fd, const char *, int)
{
    KBD_LOG_INFO("Mkdir...\r\n");
    runCommand("mkdir " CGI_UPLOAD_DIR);
    KBD_LOG_INFO("Remove upload temp file...\r\n");
    runCommand("rm " CGI_TEMP_FILE_GLOB " -rf");
    runCommand("rm " CGI_UPLOAD_DIR "*.kbu -rf");
    reply(fd, CGI_CMD_UPGRADE_UPLOAD, 1);
    return 0;
}

int CgiServer::handleImportUpload(int fd, const char *, int)
{
    std::printf("Remove...\r\n");
    runCommand("rm " CGI_TEMP_FILE_GLOB " -rf");
    std::string upload = devicePath(CGI_UPLOAD_DIR);
    // Writable by the service and the web server alone (one user): nobody else may put
    // a settings backup there for the import to read.
    if (::mkdir(upload.c_str(), 0755) == 0)
        ::chmod(upload.c_str(), 0755); // whatever the service's umask
    else if (errno != EEXIST)
        KBD_LOG_SYSERR("mkdir " CGI_UPLOAD_DIR " failed");
    reply(fd, CGI_CMD_IMPORT_UPLOAD, 1);
    return 0;
}

int CgiServer::handleQuery5(int fd, const char *, int)
{
    // The answer carries this 4-byte value as its payload, and the header announces the same size.
    int32_t value = 2;
    CgiMessageHeader header = makeCgiHeader(CGI_CMD_QUERY_5, int(sizeof value), 1);
    return sendSocketMessage(fd, &header, &value, int(sizeof value));
}

int CgiServer::handleExportDownload(int fd, const char *, int)
{
    reply(fd, CGI_CMD_EXPORT_DOWNLOAD, 1);
    return 0;
}

int CgiServer::handleImport(int fd, const char *, int)
{
    // Answered first: the script and the reboot take longer than the CGI program waits.
    reply(fd, CGI_CMD_IMPORT, 1);
    runCommand(IMPORT_SCRIPT_PATH);
    rebootAfter(1);
    return 0;
}

int CgiServer::handleSetBootLogo(int fd, const char *, int)
{
    reply(fd, CGI_CMD_SET_BOOT_LOGO, 1);
    runCommand("cp " CGI_BOOT_LOGO_UPLOAD_PATH " " BOOT_LOGO_PATH);
    rebootAfter(1);
    return 0;
}

// Answers one poll of the export. The first call starts a worker and reports that the export is
// running, as do later calls until the worker ends. The next call then reports success or failure
// once and returns the state to idle, so the call after that starts a new export.
int CgiServer::handleExport(int fd, const char *, int)
{
    switch (mExportState) {
    case EXPORT_STATE_DONE:
        std::printf("Finish!\r\n");
        reply(fd, CGI_CMD_EXPORT, 1);
        mExportState = EXPORT_STATE_IDLE;
        return 0;
    case EXPORT_STATE_FAILED:
        std::printf("Fail!\r\n");
        reply(fd, CGI_CMD_EXPORT, 0, CGI_ERR_EXPORT_FAILED);
        mExportState = EXPORT_STATE_IDLE;
        return 0;
    case EXPORT_STATE_RUNNING:
        std::printf("Exporting!\r\n\r\n");
        reply(fd, CGI_CMD_EXPORT, 0, CGI_ERR_EXPORTING);
        return 0;
    default:
        break;
    }
    std::printf("Exporting!\r\n\r\n");
    // Set before the thread exists; if it were set afterwards, it could overwrite the DONE or
    // FAILED of a quick worker.
    mExportState = EXPORT_STATE_RUNNING;
    // Registered ahead of the start, so the worker's own workerEnded cannot come first. When no
    // thread starts, the branch below takes the registration back.
    workerStarted();
    if (createDetachedThread(nullptr, this, handleExportThread) != 0) {
        workerEnded();
        std::printf("createDetachedThread fail\n");
        reply(fd, CGI_CMD_EXPORT, 0, CGI_ERR_FAIL);
        mExportState = EXPORT_STATE_IDLE;
        return -1;
    }
    // The same answer as for a running export, so the caller simply keeps asking.
    reply(fd, CGI_CMD_EXPORT, 0, CGI_ERR_EXPORTING);
    return 0;
}

void *CgiServer::handleExportThread(void *arg)
{
    CgiServer *server = static_cast<CgiServer *>(arg);
    server->handleExportThreadBody();
    // The worker's last use of the server, after the outcome has been stored in mExportState.
    server->workerEnded();
    return nullptr;
}

int CgiServer::handleExportThreadBody()
{
    // An export left by an earlier run must not pass for this one's.
    std::string exported = devicePath(CGI_EXPORT_FILE_PATH);
    ::unlink(exported.c_str());
    // The export holds the saved cameras with their passwords.
    int status = runCommandWithUmask(EXPORT_SCRIPT_PATH, 077);
    struct stat info;
    bool left = ::stat(exported.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (status != 0 || !left) {
        KBD_LOG_ERR("%s failed (status %d, %s %s)", EXPORT_SCRIPT_PATH, status, CGI_EXPORT_FILE_PATH,
                    left ? "left" : "missing");
        mExportState = EXPORT_STATE_FAILED;
        return -1;
    }
    mExportState = EXPORT_STATE_DONE;
    return 0;
}

// Checks all texts, merges them into the current network settings, then writes the current file
// and after it the default one. Each file is copied before it is written, and a failed write is
// followed by copying that file's earlier content back.
int CgiServer::handleSetParam(int fd, const char *payload, int)
{
    CgiParamRecord param;
    // The payload must hold a whole CgiParamRecord. Copying it into a local record avoids reading
    // fields through a possibly misaligned pointer.
    std::memcpy(&param, payload, sizeof param);
    ParamTexts texts;
    // All four texts are checked before any file is touched, so one that is too long leaves the
    // settings unchanged.
    if (!copyWhole(texts.ip, param.ip) || !copyWhole(texts.mask, param.mask) ||
        !copyWhole(texts.gateway, param.gateway) || !copyWhole(texts.mac, param.mac)) {
        KBD_LOG_ERR("a text of the parameters does not fit its setting");
        reply(fd, CGI_CMD_SET_PARAM, 0, CGI_ERR_FAIL);
        return -1;
    }
    NetworkInfo network;
    // Starts from the stored values, so network fields that the request does not carry keep their
    // setting.
    if (getNetworkInfo(CONFIG_FILE_PATH, &network) != 0) {
        // Nothing was written: the current file stays as it is.
        reply(fd, CGI_CMD_SET_PARAM, 0, CGI_ERR_FAIL);
        return -1;
    }
    network.type = param.networkType;
    safeCopyField(network.ip, texts.ip);
    safeCopyField(network.mask, texts.mask);
    safeCopyField(network.gateway, texts.gateway);
    safeCopyField(network.mac, texts.mac);
    SystemSetting setting;
    // Only language and sound come from the request; every other field is passed on as zero.
    std::memset(&setting, 0, sizeof setting);
    setting.language = param.language;
    setting.sound = param.sound;

    // Without a copy there would be nothing to restore from, so the write is not attempted.
    if (!copyCurrentConfig()) {
        reply(fd, CGI_CMD_SET_PARAM, 0, CGI_ERR_FAIL);
        return -1;
    }
    if (!writeSettings(CONFIG_FILE_PATH, network, setting)) {
        // The copy is removed after the restore, never before, as it is the source.
        if (restoreConfigFile(configCopyPath, CONFIG_FILE_PATH) != 0)
            KBD_LOG_ERR("restore %s failed", CONFIG_FILE_PATH);
        ::unlink(devicePath(configCopyPath).c_str());
        reply(fd, CGI_CMD_SET_PARAM, 0, CGI_ERR_FAIL);
        return -1;
    }
    ::unlink(devicePath(configCopyPath).c_str());

    // The default file is backed up before it is written; if that write fails, the backup's files
    // are copied back over the default directory.
    runCommand("mkdir " DEFAULT_CONFIG_BACKUP_DIR);
    runCommand("cp " DEFAULT_CONFIG_FILE_PATH " " DEFAULT_CONFIG_BACKUP_DIR " -rf");
    if (!writeSettings(DEFAULT_CONFIG_FILE_PATH, network, setting)) {
        runCommand("cp " DEFAULT_CONFIG_BACKUP_DIR "/* /mnt/mtd/param/default/ -rf");
        reply(fd, CGI_CMD_SET_PARAM, 0, CGI_ERR_FAIL);
        return -1;
    }
    reply(fd, CGI_CMD_SET_PARAM, 1);
    return 0;
}

int CgiServer::handleOnCgiSetMac(int fd, const char *payload, int)
{
    char mac[CGI_MAC_TEXT_LEN];
    // Cuts the text to CGI_MAC_TEXT_LEN - 1 characters and terminates it, so the log line and
    // checkMac work on a bounded string.
    safeStrncpy(mac, payload, sizeof mac);
    KBD_LOG_INFO("mac %s\r\n", mac);
    // Stored as received, but only a MAC address: the text reaches the network set-up.
    if (checkMac(mac) != 0) {
        KBD_LOG_ERR("mac %s illegal", mac);
        reply(fd, CGI_CMD_SET_MAC, 0);
        return -1;
    }
    NetworkInfo network;
    // The whole record is read first, so that writing it back changes only the MAC.
    if (getNetworkInfo(CONFIG_FILE_PATH, &network) != 0) {
        reply(fd, CGI_CMD_SET_MAC, 0);
        return -1;
    }
    safeCopyField(network.mac, mac);
    // A failure on the default file is only logged; the answer depends on the current file alone.
    if (setNetworkInfo(DEFAULT_CONFIG_FILE_PATH, &network) != 0)
        KBD_LOG_ERR("write mac into %s failed", DEFAULT_CONFIG_FILE_PATH);
    // The reply uses 1 for success and 0 for failure, while the handler returns 0 and -1 for the
    // same outcomes.
    int result = setNetworkInfo(CONFIG_FILE_PATH, &network) == 0 ? 1 : 0;
    reply(fd, CGI_CMD_SET_MAC, result);
    return result ? 0 : -1;
}
