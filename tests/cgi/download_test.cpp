// backup_download hands out the export "/tmp/configBackup" after the main service's
// confirmation: exactly the bytes it announces, read-only, and only a regular file.
#include "multipart_body.h"
#include "program_double_fixture.h"
#include "test_deadline.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Exit status by which the step before the program's start tells the test that it could make no
// mount of its own. The test compares the result with it, so it must differ from the 0 of a served
// download.
const int skipExit = 77;

class BackupDownload : public ProgramsOnADouble {
protected:
    void SetUp() override
    {
        ProgramsOnADouble::SetUp();
        // The service's double runs the same script in all these tests, so a differing answer
        // comes from what stands at the export's name.
        serveCore(replyWith(1));
    }
    CgiResult download(const CgiRequest &request = cgiGet("")) const
    {
        return run(socketProgram("backup_download"), request);
    }
    std::string exportPath() const { return root.path("/tmp/configBackup"); }
};

} // namespace

TEST_F(BackupDownload, TheExportAsItIs)
{
    // The last size is 3145745 bytes, which is no whole multiple of 1 MiB, so a final piece
    // shorter than that is covered too.
    for (size_t size : {size_t(0), size_t(1), size_t(1048576), size_t(3 * 1048576 + 17)}) {
        std::string content = binaryData(size);
        root.writeFile("/tmp/configBackup", content);
        CgiResult result = download();
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data;
        // the size names the failing case.
        EXPECT_TRUE(result.output == downloadAnswer(content)) << size;
        EXPECT_EQ(result.exitStatus, 0);
    }
    EXPECT_EQ(coreRequests().back().bytes, requestBytes(CGI_CMD_EXPORT_DOWNLOAD, ""));
}

TEST_F(BackupDownload, OnlyARegularFileAtTheNameIsHandedOut)
{
    ::unlink(exportPath().c_str());
    EXPECT_EQ(download().output, jsonAnswer(-1)); // no export yet
    root.writeFile("/secret", "camera logins of another root");
    // The link's target is an existing regular file, so a program that followed links would hand
    // out its text.
    fs::create_symlink(root.path("/secret"), exportPath());
    EXPECT_EQ(download().output, jsonAnswer(-1));
    ::unlink(exportPath().c_str());
    // Opening a FIFO for reading without O_NONBLOCK waits for a writer, and none comes here. That
    // is why the next download is timed.
    ASSERT_EQ(::mkfifo(exportPath().c_str(), 0600), 0);
    auto start = Clock::now();
    EXPECT_EQ(download().output, jsonAnswer(-1)); // not waited on
    EXPECT_LT(Clock::now() - start, testDeadline(std::chrono::seconds(2)));
    ::unlink(exportPath().c_str());
    // A directory can be opened for reading, so a successful open alone does not show that the
    // name is an export.
    fs::create_directory(exportPath());
    EXPECT_EQ(download().output, jsonAnswer(-1));
}

TEST_F(BackupDownload, ReadOnlyExportIsHandedOut)
{
    std::string content = binaryData(5000);
    root.writeFile("/tmp/configBackup", content);
    std::string path = exportPath();
    CgiRequest request = cgiGet("");
    // The export on a read-only mount, in a mount namespace of the program's own.
    request.beforeStart = [path] {
        // The order matters. The namespace comes first, then "/" is made private so that the later
        // mounts do not spread out of it. Binding the file onto itself gives it a mount of its
        // own, and the read-only flag takes effect in the separate remount.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            _exit(skipExit);
    };
    CgiResult result = download(request);
    if (result.exitStatus == skipExit)
        GTEST_SKIP() << "no mount namespace of our own";
    EXPECT_TRUE(result.output == downloadAnswer(content));
    EXPECT_EQ(result.exitStatus, 0);
}

// The body has the length the header announced, whatever happens to the file while it
// is sent: the first chunk is read before the test changes the file.
TEST_F(BackupDownload, AFileThatChangesMeanwhileKeepsTheAnnouncedLength)
{
    const size_t size = 3 * 1048576;
    std::string content = binaryData(size);
    const std::string whole = downloadAnswer(content);
    // Whatever precedes the content in the expected answer is the header, so the test needs no
    // copy of its text.
    const std::string header = whole.substr(0, whole.size() - size);
    struct Case {
        const char *what;
        void (*change)(const std::string &path);
        // 0 where the file can still supply the announced bytes, 255 where it ends too early.
        int exitStatus;
    } cases[] = {
        {"grows", [](const std::string &path) {
             // Adds 2 MiB behind the announced 3 MiB; none of these bytes may appear in the
             // answer.
             int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
             std::string more(2 * 1048576, 'g');
             EXPECT_EQ(::write(fd, more.data(), more.size()), ssize_t(more.size()));
             ::close(fd);
         }, 0},
        {"shrinks", [](const std::string &path) { EXPECT_EQ(::truncate(path.c_str(), 10), 0); }, 255},
    };
    for (const Case &c : cases) {
        root.writeFile("/tmp/configBackup", content);
        CgiRequest request = cgiGet("");
        bool changed = false;
        std::string path = exportPath();
        // Output may arrive in several pieces. The flag limits the change to the first one, or the
        // file would grow again with each.
        request.onOutput = [&](const std::string &) {
            if (!changed)
                c.change(path);
            changed = true;
        };
        CgiResult result = download(request);
        ASSERT_GE(result.output.size(), header.size()) << c.what;
        EXPECT_EQ(result.output.substr(0, header.size()), header) << c.what;
        // Holds for the shrunken file as well: with 10 bytes left on disk the body still has
        // 3145728.
        EXPECT_EQ(result.output.size() - header.size(), size) << c.what;
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.what;
        // After the shrinking the body cannot be the whole old content, so its bytes are compared
        // for the growing file alone.
        if (c.exitStatus == 0) {
            EXPECT_TRUE(result.output.substr(header.size()) == content) << c.what;
        }
    }
}
