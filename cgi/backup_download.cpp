// Hands out the settings export "/tmp/configBackup" once the main service confirms
// the download: header lines, then exactly the bytes they announce.
#include "cgi_main.h"
#include "cgi_socket.h"
#include "command_program.h"
#include "device_path.h"
#include "request_environment.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

enum {
    DOWNLOAD_CHUNK_LEN = 1048576,
};

// Only a regular file at the name itself: a link or a pipe put there in /tmp is not
// handed out or waited on. Read-only: this program never changes the export.
int openExport(off_t &size)
{
    int fd = ::open(devicePath(CGI_EXPORT_FILE_PATH).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        size = info.st_size;
        return fd;
    }
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Exactly `size` bytes: a file that grows meanwhile is cut there, one that shrinks is
// filled up with zeros (and the download counts as failed), so the body always has the
// length announced. False when the file or the output fell short.
bool copyExport(int fd, off_t size, FILE *output)
{
    std::vector<char> chunk(size_t(std::min<off_t>(size, DOWNLOAD_CHUNK_LEN)));
    bool whole = true;
    for (off_t sent = 0; sent < size;) {
        size_t want = size_t(std::min<off_t>(off_t(chunk.size()), size - sent));
        ssize_t got = 0;
        if (whole) {
            do
                got = ::read(fd, chunk.data(), want);
            while (got < 0 && errno == EINTR);
        }
        if (got <= 0) {
            if (whole)
                std::fill(chunk.begin(), chunk.end(), '\0');
            whole = false;
            got = ssize_t(want);
        }
        if (fwrite(chunk.data(), 1, size_t(got), output) != size_t(got))
            return false;
        sent += got;
    }
    return fflush(output) == 0 && whole;
}

int downloadExport()
{
    int answer = cgiAnswerFor(cgiCommandAnswers, exchangeCgiCommand(CGI_CMD_EXPORT_DOWNLOAD, nullptr, 0));
    if (answer != CGI_ANSWER_OK)
        return printCgiAnswer(answer);
    off_t size = 0;
    int fd = openExport(size);
    if (fd < 0)
        return printCgiAnswer(CGI_ANSWER_FAIL);
    endRequest();
    FILE *output = requestEnvironment().output;
    fprintf(output, "Content-Disposition:attachment;filename=%s\r\n", CGI_CONFIG_BACKUP_UPLOAD_PATH);
    fprintf(output, "Content-Length:%lld\r\n", static_cast<long long>(size));
    fputs("Content-Type:application/octet-stream\r\n\r\n", output);
    bool copied = copyExport(fd, size, output);
    ::close(fd);
    if (!copied) {
        fprintf(stderr, "backup_download: %s changed or the output failed while it was sent\n", CGI_EXPORT_FILE_PATH);
        return -1;
    }
    return 0;
}

} // namespace

int main()
{
    return cgiMain(answeringProgram(downloadExport));
}
