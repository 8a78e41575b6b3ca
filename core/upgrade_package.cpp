#include "upgrade_package.h"

#include "device_path.h"
#include "log.h"
#include "write_all.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const starLine = "****************************************";

typedef std::vector<std::string> PathParts;

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : mFd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return mFd; }
    // Hands the descriptor over; it is not closed here any more.
    int release()
    {
        int fd = mFd;
        mFd = -1;
        return fd;
    }
    // Closes now; false when closing reported an error (a write that did not land).
    bool reset()
    {
        bool ok = mFd < 0 || ::close(mFd) == 0;
        mFd = -1;
        return ok;
    }

private:
    int mFd;
};

// The package's texts are only trusted within their fields.
bool fieldText(const char (&field)[UPGRADE_NAME_LEN], std::string *text)
{
    const void *end = std::memchr(field, '\0', sizeof field);
    if (!end)
        return false;
    text->assign(field, static_cast<const char *>(end));
    return true;
}

// The components of a directory entry; false for anything that is not a plain path
// below the staging directory (an empty, "." or ".." component, a '/', no terminator).
bool splitDirEntry(const UpgradeDirEntry &entry, PathParts *parts)
{
    std::string text;
    if (!fieldText(entry.path, &text))
        return false;
    parts->clear();
    if (text.empty())
        return true;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\\', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(begin, end - begin);
        if (!isPlainFileName(part))
            return false;
        parts->push_back(part);
        begin = end + 1;
    }
    // A separator that ends the text closes the last component; any other empty
    // component ("\\" alone, "a\\\\b") was refused above.
    return true;
}

std::string dirText(const UpgradePackageHeader &header, int index)
{
    std::string text;
    fieldText(header.dirs[index].path, &text);
    return text;
}

// Everything the later passes rely on, checked before anything is written.
bool validateHeader(const UpgradePackageHeader &header, int64_t packageSize, std::vector<PathParts> *dirParts)
{
    if (header.dirCount < 0 || header.dirCount > UPGRADE_MAX_DIRS) {
        KBD_LOG_ERR("dir count %d out of range", header.dirCount);
        return false;
    }
    if (header.fileCount < 0 || header.fileCount > UPGRADE_MAX_FILES) {
        KBD_LOG_ERR("file count %d out of range", header.fileCount);
        return false;
    }
    dirParts->assign(size_t(header.dirCount), PathParts());
    for (int i = 0; i < header.dirCount; ++i) {
        if (!splitDirEntry(header.dirs[i], &(*dirParts)[size_t(i)])) {
            KBD_LOG_ERR("dir %d: unusable name [%.32s]", i, header.dirs[i].path);
            return false;
        }
    }
    // Entries may point at the same data: what is staged must still fit in what was
    // uploaded, or a small package could fill the flash that holds the settings.
    int64_t staged = 0;
    for (int i = 0; i < header.fileCount; ++i) {
        const UpgradeFileEntry &file = header.files[i];
        std::string name;
        if (!fieldText(file.name, &name) || !isPlainFileName(name)) {
            KBD_LOG_ERR("file %d: unusable name [%.32s]", i, file.name);
            return false;
        }
        if (file.dirIndex < 0 || file.dirIndex >= header.dirCount) {
            KBD_LOG_ERR("file %d: dir index %d out of range", i, file.dirIndex);
            return false;
        }
        if (file.offset < 0 || file.size < 0 || int64_t(file.offset) + file.size > packageSize) {
            KBD_LOG_ERR("file %d: data %d+%d past the package's %lld bytes", i, file.offset, file.size,
                        static_cast<long long>(packageSize));
            return false;
        }
        staged += file.size;
    }
    if (staged > packageSize - int64_t(sizeof header)) {
        KBD_LOG_ERR("files of %lld bytes in all from a package of %lld bytes", static_cast<long long>(staged),
                    static_cast<long long>(packageSize));
        return false;
    }
    return true;
}

// Reads exactly `length` bytes at `offset`; false on a read error or a short read.
bool readExactly(int fd, int64_t offset, char *buffer, size_t length)
{
    while (length > 0) {
        ssize_t got = ::pread(fd, buffer, length, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        offset += got;
        length -= size_t(got);
    }
    return true;
}

// The start of a model or version file, zero-terminated.
bool readCheckedFile(int fd, const UpgradeFileEntry &file, char (&text)[UPGRADE_CHECK_READ_MAX + 1])
{
    size_t length = file.size > UPGRADE_CHECK_READ_MAX ? size_t(UPGRADE_CHECK_READ_MAX) : size_t(file.size);
    std::memset(text, 0, sizeof text);
    if (!readExactly(fd, file.offset, text, length)) {
        KBD_LOG_ERR("read %.32s failed", file.name);
        return false;
    }
    return true;
}

bool checkModel(int fd, const UpgradeFileEntry &file)
{
    char text[UPGRADE_CHECK_READ_MAX + 1];
    if (!readCheckedFile(fd, file, text))
        return false;
    size_t wordLength = std::strlen(UPGRADE_MODEL_WORD);
    if (size_t(file.size) != wordLength || std::memcmp(text, UPGRADE_MODEL_WORD, wordLength) != 0) {
        KBD_LOG_ERR("model is not %s,is %s\r\n", UPGRADE_MODEL_WORD, text);
        return false;
    }
    return true;
}

bool checkVersion(int fd, const UpgradeFileEntry &file)
{
    char text[UPGRADE_CHECK_READ_MAX + 1];
    if (!readCheckedFile(fd, file, text))
        return false;
    const char *tag = std::strstr(text, UPGRADE_VERSION_TAG);
    if (!tag) {
        KBD_LOG_ERR("not find version file\r\n");
        return false;
    }
    int number = upgradeVersionNumber(tag + std::strlen(UPGRADE_VERSION_TAG));
    if (number < 0) {
        KBD_LOG_ERR("version text unusable");
        return false;
    }
    if (number < upgradeVersionNumber(RUNNING_FIRMWARE_VERSION)) {
        KBD_LOG_ERR("version match erro\r\n");
        return false;
    }
    return true;
}

bool hasVersionFile(const UpgradePackageHeader &header)
{
    for (int i = 0; i < header.fileCount; ++i) {
        if (dirText(header, header.files[i].dirIndex) == UPGRADE_VERSION_DIR)
            return true;
    }
    KBD_LOG_ERR("package carries no version file");
    return false;
}

// The model file is required and ends the pass; a version file before it must not be
// older than the running firmware. A package without a version file is not one of
// this device's either.
bool checkPass(int fd, const UpgradePackageHeader &header)
{
    for (int i = 0; i < header.fileCount; ++i) {
        const UpgradeFileEntry &file = header.files[i];
        std::string dir = dirText(header, file.dirIndex);
        if (dir == UPGRADE_MODEL_DIR)
            return checkModel(fd, file) && hasVersionFile(header);
        if (dir == UPGRADE_VERSION_DIR && !checkVersion(fd, file))
            return false;
    }
    KBD_LOG_ERR("not find model file\r\n");
    return false;
}

// What one installation added below the staging directory, so that a failed one can
// take it away again (a package is installed whole or not at all).
class StagingRun {
public:
    void madeDirectory(const std::string &path) { mDirectories.push_back(path); }
    void stagedFile(const std::string &path) { mFiles.push_back(path); }
    void undo()
    {
        for (auto file = mFiles.rbegin(); file != mFiles.rend(); ++file)
            ::unlink(devicePath(*file).c_str());
        // Only the directories this run made, and only when nothing else is in them.
        for (auto dir = mDirectories.rbegin(); dir != mDirectories.rend(); ++dir)
            ::rmdir(devicePath(*dir).c_str());
        mFiles.clear();
        mDirectories.clear();
    }

private:
    std::vector<std::string> mDirectories;
    std::vector<std::string> mFiles;
};

// Creates one directory; an existing real directory is fine, a symbolic link is not
// (it could lead out of the staging directory).
bool makeDirectory(const std::string &path, bool allowLink, StagingRun &run)
{
    std::string local = devicePath(path);
    // "dir/" would name what a link there points to.
    while (local.size() > 1 && local.back() == '/')
        local.pop_back();
    if (::mkdir(local.c_str(), 0755) == 0) {
        run.madeDirectory(path);
        return true;
    }
    struct stat info;
    if (errno == EEXIST && (allowLink ? ::stat(local.c_str(), &info) : ::lstat(local.c_str(), &info)) == 0 &&
        S_ISDIR(info.st_mode))
        return true;
    KBD_LOG_SYSERR("mkdir %s failed", path.c_str());
    return false;
}

bool directoryPass(const UpgradePackageHeader &header, const std::vector<PathParts> &dirParts, StagingRun &run)
{
    if (!makeDirectory(UPGRADE_STAGING_DIR, true, run) || !makeDirectory(UPGRADE_STAGING_DIR "file/", false, run) ||
        !makeDirectory(UPGRADE_STAGING_DIR "html/", false, run))
        return false;
    for (int i = 1; i < header.dirCount; ++i) {
        std::printf("%s\n", starLine);
        std::printf("mkdir %d\n", i);
        std::printf("make dir:[%s]\n", dirText(header, i).c_str());
        std::string path = UPGRADE_STAGING_DIR;
        for (const std::string &part : dirParts[size_t(i)]) {
            path += part + "/";
            std::printf("cmd:[mkdir %s]\n", path.c_str());
            if (!makeDirectory(path, false, run))
                return false;
        }
        std::printf("%s\n\n", starLine);
    }
    return true;
}

// A temporary file in the device's temporary folder, removed unless it was moved.
class TempFile {
public:
    TempFile()
    {
        std::string pattern = devicePath(UPGRADE_TEMP_DIR "upgradeXXXXXX");
        mFd = ::mkstemp(pattern.data());
        if (mFd >= 0) {
            mLocal = pattern;
            mDevicePath = UPGRADE_TEMP_DIR + fs::path(pattern).filename().string();
        }
    }
    ~TempFile()
    {
        if (mFd >= 0)
            ::close(mFd);
        if (!mLocal.empty())
            ::unlink(mLocal.c_str());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    int fd() const { return mFd; }
    const std::string &devicePathName() const { return mDevicePath; }
    // Flushes and closes the file; false when its data did not reach the disk.
    bool finish()
    {
        bool ok = ::fsync(mFd) == 0;
        ok = ::close(mFd) == 0 && ok;
        mFd = -1;
        return ok;
    }
    // Moves the closed file to a device path, replacing what is there.
    bool moveTo(const std::string &target)
    {
        std::string local = devicePath(target);
        if (::rename(mLocal.c_str(), local.c_str()) == 0) {
            mLocal.clear();
            return true;
        }
        if (errno != EXDEV) {
            KBD_LOG_SYSERR("rename to %s failed", target.c_str());
            return false;
        }
        // Another file system: copy, then the temporary file goes with the destructor.
        Fd from(::open(mLocal.c_str(), O_RDONLY | O_CLOEXEC));
        Fd to(::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (from.get() < 0 || to.get() < 0) {
            KBD_LOG_SYSERR("open for copy to %s failed", target.c_str());
            return false;
        }
        char piece[UPGRADE_COPY_PIECE_LEN];
        for (;;) {
            ssize_t got = ::read(from.get(), piece, sizeof piece);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 || (got > 0 && writeAll(to.get(), piece, size_t(got)) != 0)) {
                KBD_LOG_SYSERR("copy to %s failed", target.c_str());
                return false;
            }
            if (got == 0)
                break;
        }
        if (::fsync(to.get()) != 0 || !to.reset()) {
            KBD_LOG_SYSERR("copy to %s failed", target.c_str());
            return false;
        }
        return true;
    }

private:
    int mFd = -1;
    std::string mLocal;
    std::string mDevicePath;
};

// Every directory on the way to a staged file is a real one below the staging
// directory: entry 0's components are never created, so a link planted there would
// otherwise be followed.
bool realDirectories(const PathParts &dirParts)
{
    std::string path = UPGRADE_STAGING_DIR;
    for (const std::string &part : dirParts) {
        path += part;
        struct stat info;
        if (::lstat(devicePath(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            KBD_LOG_ERR("%s is not a directory of the staging directory", path.c_str());
            return false;
        }
        path += "/";
    }
    return true;
}

bool stageFile(int packageFd, const UpgradePackageHeader &header, const UpgradeFileEntry &file,
               const PathParts &dirParts, StagingRun &run)
{
    std::string dir = dirText(header, file.dirIndex);
    std::printf("file in dir[%s]\n", dir.c_str());
    TempFile temp;
    if (temp.fd() < 0) {
        KBD_LOG_ERR("temp open fail...\n");
        return false;
    }
    std::string name;
    fieldText(file.name, &name);
    std::printf("write file %s...\n", name.c_str());
    char piece[UPGRADE_COPY_PIECE_LEN];
    int64_t offset = file.offset;
    int64_t left = file.size;
    while (left > 0) {
        size_t length = left > int64_t(sizeof piece) ? sizeof piece : size_t(left);
        if (!readExactly(packageFd, offset, piece, length) || writeAll(temp.fd(), piece, length) != 0) {
            KBD_LOG_SYSERR("copy of %s failed", name.c_str());
            return false;
        }
        offset += int64_t(length);
        left -= int64_t(length);
    }
    if (!temp.finish()) {
        KBD_LOG_SYSERR("write of %s failed", name.c_str());
        return false;
    }
    std::string target = UPGRADE_STAGING_DIR;
    for (const std::string &part : dirParts)
        target += part + "/";
    std::printf("tmp:%s dirname[%s]\n", target.c_str(), dir.c_str());
    target += name;
    std::printf("tmp:%s\n", target.c_str());
    if (!realDirectories(dirParts) || !temp.moveTo(target))
        return false;
    run.stagedFile(target);
    std::printf("cmd:mv %s %s\n\n", temp.devicePathName().c_str(), target.c_str());
    return true;
}

// 0755 on the staging directory and everything below it; links are left alone.
bool setStagingModes()
{
    std::error_code error;
    fs::path staging = devicePath(UPGRADE_STAGING_DIR);
    fs::permissions(staging, fs::perms(0755), error);
    for (fs::recursive_directory_iterator it(staging, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_symlink(error) && !error)
            fs::permissions(it->path(), fs::perms(0755), error);
    }
    if (error) {
        KBD_LOG_ERR("chmod %s failed: %s", UPGRADE_STAGING_DIR, error.message().c_str());
        return false;
    }
    return true;
}

bool writeStatusFile(StagingRun &run)
{
    std::string path = devicePath(UPGRADE_STAGING_DIR UPGRADE_STATUS_FILE_NAME);
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() >= 0)
        run.stagedFile(UPGRADE_STAGING_DIR UPGRADE_STATUS_FILE_NAME);
    static const char content[] = "success\n";
    if (fd.get() < 0 || writeAll(fd.get(), content, sizeof content - 1) != 0 || ::fsync(fd.get()) != 0 || !fd.reset()) {
        KBD_LOG_SYSERR("write %s failed", UPGRADE_STAGING_DIR UPGRADE_STATUS_FILE_NAME);
        return false;
    }
    return true;
}

// The marker of an earlier installation goes before anything of this one happens: it
// may only ever stand for a package that was staged whole.
bool removeStatusFile()
{
    if (::unlink(devicePath(UPGRADE_STAGING_DIR UPGRADE_STATUS_FILE_NAME).c_str()) == 0 || errno == ENOENT)
        return true;
    KBD_LOG_SYSERR("remove %s failed", UPGRADE_STAGING_DIR UPGRADE_STATUS_FILE_NAME);
    return false;
}

// Opens the package for reading; a FIFO or device is refused before anything could
// block on it.
int openPackage(const std::string &packagePath, struct stat *info)
{
    Fd package(::open(devicePath(packagePath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (package.get() < 0 || ::fstat(package.get(), info) != 0 || !S_ISREG(info->st_mode))
        return -1;
    int flags = ::fcntl(package.get(), F_GETFL);
    if (flags < 0 || ::fcntl(package.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return -1;
    return package.release();
}

char printable(char c)
{
    return c >= 0x20 && c < 0x7f ? c : '.';
}

} // namespace

bool isPlainFileName(const std::string &name)
{
    return !name.empty() && name != "." && name.find("..") == std::string::npos && name.find('/') == std::string::npos;
}

int upgradeVersionNumber(const char *text)
{
    int major = 0, minor = 0, patch = 0;
    char suffix[64];
    // Bounded fields: the text comes from the package.
    if (!text || std::sscanf(text, "v%4d.%4d.%4d_%63s", &major, &minor, &patch, suffix) != 4)
        return -1;
    if (major < 0 || minor < 0 || patch < 0)
        return -1;
    return 100 * major + 10 * minor + patch;
}

int installUpgradePackage(const std::string &packagePath)
{
    if (!removeStatusFile())
        return -1;
    struct stat info;
    Fd package(openPackage(packagePath, &info));
    if (package.get() < 0) {
        KBD_LOG_ERR("%s open fail...\n", packagePath.c_str());
        return -1;
    }
    std::unique_ptr<UpgradePackageHeader> header(new UpgradePackageHeader());
    if (!readExactly(package.get(), 0, reinterpret_cast<char *>(header.get()), sizeof *header)) {
        KBD_LOG_ERR("%s is shorter than a package header", packagePath.c_str());
        return -1;
    }
    const char *magic = header->magic;
    if (std::memcmp(magic, "updf", 4) != 0) {
        KBD_LOG_ERR("file flag is not normal[%c%c%c%c]\n", printable(magic[0]), printable(magic[1]),
                    printable(magic[2]), printable(magic[3]));
        return -1;
    }
    const char *subMagic = header->subMagic;
    if (std::memcmp(subMagic, "upda", 4) != 0) {
        KBD_LOG_ERR("sub flag is not normal[%c%c%c%c]\n", printable(subMagic[0]), printable(subMagic[1]),
                    printable(subMagic[2]), printable(subMagic[3]));
        return -1;
    }
    std::vector<PathParts> dirParts;
    if (!validateHeader(*header, int64_t(info.st_size), &dirParts) || !checkPass(package.get(), *header))
        return -1;
    StagingRun run;
    bool staged = directoryPass(*header, dirParts, run);
    for (int i = 0; staged && i < header->fileCount; ++i) {
        const UpgradeFileEntry &file = header->files[i];
        staged = stageFile(package.get(), *header, file, dirParts[size_t(file.dirIndex)], run);
    }
    package.reset();
    if (!staged || !setStagingModes() || !writeStatusFile(run)) {
        KBD_LOG_ERR("staging failed: the files of this package are taken away again");
        run.undo();
        return -1;
    }
    return 0;
}
