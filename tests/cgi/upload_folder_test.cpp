// Upload folders that cannot take the file: a read-only folder, a full folder and a
// full /tmp, each a small tmpfs mounted inside the test's device root. The mounts live
// in a mount namespace of this test process alone, so they go with it whatever
// happens; the host sees none of them.
#include "upload_fixture.h"

#include <filesystem>
#include <sched.h>
#include <sys/mount.h>

namespace fs = std::filesystem;

namespace {

bool ownMountNamespace()
{
    static const bool made =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return made;
}

class FullUploadFolders : public UploadPrograms {
protected:
    void SetUp() override
    {
        UploadPrograms::SetUp();
        if (!ownMountNamespace())
            GTEST_SKIP() << "no mount namespace of our own";
    }
    void TearDown() override
    {
        UploadPrograms::TearDown();
        for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount)
            ::umount2(mount->c_str(), MNT_DETACH);
    }
    void mountTmpfs(const std::string &devicePath, const std::string &options, unsigned long flags = 0)
    {
        std::string path = root.path(devicePath);
        fs::create_directories(path);
        ASSERT_EQ(::mount("tmpfs", path.c_str(), "tmpfs", flags, options.c_str()), 0) << path;
        mounts.push_back(path);
    }
    std::vector<std::string> mounts;
};

} // namespace

TEST_F(FullUploadFolders, ReadOnlyFolderAnswersTargetNotOpened)
{
    mountTmpfs("/tmp/upload", "size=64k", MS_RDONLY);
    for (const UploadProgramInfo &program : uploadPrograms) {
        CgiResult result = upload(program, "a.bin", "data");
        EXPECT_EQ(result.output, jsonAnswer(-9)) << program.name;
        EXPECT_EQ(result.exitStatus, 255);
    }
    EXPECT_TRUE(fs::is_empty(root.path("/tmp/upload")));
}

TEST_F(FullUploadFolders, FullFolderKeepsTheEarlierFileWhole)
{
    mountTmpfs("/tmp/upload", "size=64k");
    root.writeFile("/tmp/upload/configBackup", "earlier backup");
    const UploadProgramInfo &backup = uploadPrograms[2];
    CgiResult result = upload(backup, "b", binaryData(200000));
    EXPECT_EQ(result.output, jsonAnswer(-9));
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(content(targetPath(backup, "")), "earlier backup");
    // Room again: the same upload is stored.
    fs::remove(root.path("/tmp/upload/configBackup"));
    EXPECT_EQ(upload(backup, "b", binaryData(50000)).output, jsonAnswer(0));
    EXPECT_TRUE(content(targetPath(backup, "")) == binaryData(50000));
}

TEST_F(FullUploadFolders, FullTmpFailsTheUpload)
{
    mountTmpfs("/tmp", "size=64k");
    fs::create_directories(root.path("/tmp/upload"));
    for (const UploadProgramInfo &program : uploadPrograms) {
        CgiResult result = upload(program, "a.bin", binaryData(100000));
        EXPECT_EQ(result.output, formDataFailure) << program.name;
        EXPECT_EQ(result.exitStatus, 255);
        EXPECT_TRUE(fs::is_empty(root.path("/tmp/upload"))) << program.name;
    }
}
