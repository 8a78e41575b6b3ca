// The firmware upgrade package that a browser uploads, and its installer: the package
// is checked (this device's model, not older than the running firmware) and its files
// are staged under "/mnt/mtd/oem/update/", which "upgradeStatus" then marks complete.
// Applying the staged files happens outside the service, after the reboot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#define UPGRADE_STAGING_DIR "/mnt/mtd/oem/update/"
#define UPGRADE_STATUS_FILE_NAME "upgradeStatus"
#define UPGRADE_TEMP_DIR "/tmp/"
#define UPGRADE_MODEL_WORD "Q7"
#define UPGRADE_MODEL_DIR "model\\"
#define UPGRADE_VERSION_DIR "file\\version\\"
#define UPGRADE_VERSION_TAG "<version>"
#define RUNNING_FIRMWARE_VERSION "v0.1.6_230229"

enum {
    UPGRADE_MAX_DIRS = 20,
    UPGRADE_MAX_FILES = 512,
    UPGRADE_NAME_LEN = 32,
    UPGRADE_COPY_PIECE_LEN = 2048,
    UPGRADE_CHECK_READ_MAX = 2047, // the most of a model or version file that is read
};

// A directory below the staging directory, its components separated and ended by '\'
// ("file\version\"). Entry 0 is the staging directory itself.
struct UpgradeDirEntry {
    char path[UPGRADE_NAME_LEN];
};

struct UpgradeFileEntry {
    int32_t dirIndex;
    char name[UPGRADE_NAME_LEN];
    int32_t offset; // from the start of the package
    int32_t size;
};

struct UpgradePackageHeader {
    char magic[4];    // "updf"
    char subMagic[4]; // "upda"
    uint8_t reserved[32];
    int32_t dirCount;
    UpgradeDirEntry dirs[UPGRADE_MAX_DIRS];
    int32_t fileCount;
    UpgradeFileEntry files[UPGRADE_MAX_FILES];
};

static_assert(sizeof(UpgradeDirEntry) == 32, "UpgradeDirEntry");
static_assert(sizeof(UpgradeFileEntry) == 44 && offsetof(UpgradeFileEntry, name) == 4 &&
                  offsetof(UpgradeFileEntry, offset) == 36 && offsetof(UpgradeFileEntry, size) == 40,
              "UpgradeFileEntry");
static_assert(sizeof(UpgradePackageHeader) == 23216 && offsetof(UpgradePackageHeader, subMagic) == 4 &&
                  offsetof(UpgradePackageHeader, reserved) == 8 && offsetof(UpgradePackageHeader, dirCount) == 40 &&
                  offsetof(UpgradePackageHeader, dirs) == 44 && offsetof(UpgradePackageHeader, fileCount) == 684 &&
                  offsetof(UpgradePackageHeader, files) == 688,
              "UpgradePackageHeader");

// True for a name that stays inside the folder it is used in: not empty, not ".", no
// ".." anywhere in it, no '/'.
bool isPlainFileName(const std::string &name);

// 100 x major + 10 x minor + patch of a "v%d.%d.%d_%s" text; -1 when it does not parse.
int upgradeVersionNumber(const char *text);

// Checks the package at a device path and stages its files. 0 when it was installed,
// -1 when it was refused or could not be staged completely (each cause is logged; what
// this package had staged is removed again). The completion file of an earlier
// installation is removed first, and written only when this one has staged everything.
int installUpgradePackage(const std::string &packagePath);
