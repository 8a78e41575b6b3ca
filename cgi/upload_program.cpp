#include "upload_program.h"

#include "cgi_answer.h"
#include "cgi_protocol.h"
#include "device_path.h"
#include "upload_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The target is written under a name of its own in the target folder and renamed
// into place once complete: the main service never sees half a file, two uploads
// never write into one, and a link at the target is replaced, not followed.
class TargetFile {
public:
    ~TargetFile()
    {
        // The folder descriptor is closed last because unlinkat needs it. After a commit mTempName
        // is empty, so nothing is removed.
        if (mFd >= 0)
            ::close(mFd);
        if (!mTempName.empty())
            ::unlinkat(mFolder, mTempName.c_str(), 0);
        if (mFolder >= 0)
            ::close(mFolder);
    }

    bool open(std::string folder, mode_t mode)
    {
        // Without the trailing '/', which would make the open follow a link.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        mFolder = ::open(devicePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (mFolder < 0)
            return false;
        for (int attempt = 0; attempt < 100 && mFd < 0; ++attempt) {
            std::string name = ".upload-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
            mFd = ::openat(mFolder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (mFd >= 0)
                mTempName = name;
            else if (errno != EEXIST)
                return false;
        }
        return mFd >= 0 && ::fchmod(mFd, mode) == 0;
    }

    bool write(const char *bytes, size_t count) { return ::write(mFd, bytes, count) == ssize_t(count); }

    bool commit(const std::string &name)
    {
        // mFd is given up first so that the destructor cannot close the same number again. The
        // close comes before the rename because it can still report a write error, and the old
        // target must then stay. On failure mTempName is kept, so the destructor removes the
        // temporary file.
        int fd = mFd;
        mFd = -1;
        if (::close(fd) != 0 || ::renameat(mFolder, mTempName.c_str(), mFolder, name.c_str()) != 0)
            return false;
        mTempName.clear();
        return true;
    }

private:
    int mFolder = -1;
    int mFd = -1;
    std::string mTempName;
};

// Copies the whole upload: a write that falls short fails the target (a full folder),
// a read that ends early the upload.
int copyUpload(UploadHandle *upload, const UploadTarget &target, int64_t size, TargetFile &file)
{
    // chunkSize must be above 0: with an empty buffer uploadRead reports the end at once.
    std::vector<char> chunk(target.chunkSize);
    int64_t copied = 0;
    size_t count;
    while (uploadRead(upload, chunk.data(), chunk.size(), count) == FIELD_OK) {
        if (!file.write(chunk.data(), count))
            return CGI_ANSWER_TARGET_OPEN_FAILED;
        copied += int64_t(count);
    }
    // A read error ends the loop just as the end of the file does; only the byte count tells them
    // apart.
    return copied == size ? CGI_ANSWER_OK : target.notOpenedAnswer;
}

int answer(int code)
{
    printJsonResult(code);
    return code == CGI_ANSWER_OK ? 0 : -1;
}

int storeUploadAs(UploadHandle *upload, const UploadTarget &target, int64_t size, const std::string &name)
{
    if (name.empty() || std::strlen(CGI_UPLOAD_DIR) + name.size() > UPLOAD_TARGET_PATH_LEN)
        return target.noFileNameAnswer;
    if (target.makesFolder)
        ::mkdir(devicePath(CGI_UPLOAD_DIR).c_str(), 0755); // an existing folder is fine
    TargetFile file;
    if (!file.open(CGI_UPLOAD_DIR, target.mode))
        return CGI_ANSWER_TARGET_OPEN_FAILED;
    int code = copyUpload(upload, target, size, file);
    if (code == CGI_ANSWER_OK && !file.commit(name))
        code = CGI_ANSWER_TARGET_OPEN_FAILED;
    return code;
}

int storeUpload(const UploadTarget &target)
{
    static const char field[] = "filesrc";
    char fileName[UPLOAD_FIELD_NAME_LEN];
    // A truncated name fails here as well, even when the target has a fixed name and would not use
    // it.
    if (uploadName(field, fileName, sizeof fileName) != FIELD_OK)
        return answer(target.noFileNameAnswer);
    int64_t size = 0;
    if (uploadSize(field, size) != FIELD_OK)
        return answer(CGI_ANSWER_NO_FILE_SIZE);
    if (size > target.largestSize)
        return answer(CGI_ANSWER_FILE_TOO_BIG);
    UploadHandle *upload = nullptr;
    if (uploadOpen(field, upload) != FIELD_OK)
        return answer(target.notOpenedAnswer);
    int code = storeUploadAs(upload, target, size, target.fixedName ? target.fixedName : uploadBaseName(fileName));
    // Reached for each code storeUploadAs returns, so its early returns need not close the upload.
    uploadClose(upload);
    return answer(code);
}

} // namespace

const char *uploadBaseName(const char *fileName)
{
    const char *base = fileName;
    // Both separators count, so "C:\fw\a.bin" gives "a.bin", and "dir/" gives an empty name. The
    // result points into fileName and lives only as long as that buffer.
    for (const char *c = fileName; *c; ++c)
        if (*c == '/' || *c == '\\')
            base = c + 1;
    if (std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0)
        return "";
    return base;
}

CgiProgram uploadProgram(const UploadTarget &target)
{
    CgiProgram program;
    // The target is captured by value, so the caller's struct may go away; the text behind
    // fixedName is not copied and must outlive the program.
    program.handleRequest = [target] { return storeUpload(target); };
    program.refuseRequest = [](CgiRefusal refusal) {
        return answer(refusal == CGI_REFUSED_TOO_LARGE ? CGI_ANSWER_FILE_TOO_BIG : CGI_ANSWER_FAIL);
    };
    // A file slightly over the limit can still fit this larger body limit; storeUpload's own size
    // check then refuses it.
    program.largestBody = target.largestSize + UPLOAD_ENVELOPE_LEN;
    return program;
}
