// The upgrade installer on real package files under a temporary device root.
#include "cgi_protocol.h"
#include "test_deadline.h"
#include "test_root.h"
#include "upgrade_package.h"
#include "upgrade_package_builder.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string packagePath = CGI_UPLOAD_DIR "test.kbu";

// Every test gets its own device root, so a staged tree or marker can only come from the test's
// own steps. Tests that loop over cases share one root and must clear it themselves when a case
// stages something.
class UpgradeInstaller : public ::testing::Test {
protected:
    // The package is written to the host path under the root, but the installer gets the device
    // path. Returns the installer's own result, 0 for a staged package and -1 for a refused or
    // failed one.
    int install(const UpgradePackageBuilder &builder)
    {
        builder.writeTo(root.path(packagePath));
        return installUpgradePackage(packagePath);
    }
    // The relative path is appended directly to the staging directory, so it must not begin with a
    // slash.
    std::string staged(const std::string &relative) const { return root.readFile(UPGRADE_STAGING_DIR + relative); }
    bool stagingExists() const { return fs::exists(root.path(UPGRADE_STAGING_DIR)); }
    // Uses lstat so that a link reports its own mode and not that of its target. The mask 07777
    // keeps the set-id and sticky bits, so a stray one would also break a comparison with 0755. A
    // missing path gives 0, which no expected mode equals.
    mode_t modeOf(const std::string &relative) const
    {
        struct stat info;
        return ::lstat(root.path(UPGRADE_STAGING_DIR + relative).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    // Temporary copies never stay behind, whatever the outcome.
    void TearDown() override
    {
        // rfind with start position 0 can only match at the beginning of the name, so a result of
        // 0 means the name starts with "upgrade". The root still exists here because members are
        // destroyed after TearDown.
        for (const fs::directory_entry &entry : fs::directory_iterator(root.path("/tmp")))
            EXPECT_NE(entry.path().filename().string().rfind("upgrade", 0), 0u) << entry.path();
    }

    TestRoot root;
};

} // namespace

TEST_F(UpgradeInstaller, GoodPackageIsStagedWithModesAndStatusFile)
{
    UpgradePackageBuilder builder = goodPackage();
    ASSERT_EQ(install(builder), 0);
    EXPECT_EQ(staged("model/model"), UPGRADE_MODEL_WORD);
    // Only the tag is searched for, so the rest of the XML that goodPackage() writes may change
    // without breaking this test.
    EXPECT_NE(staged("file/version/version.xml").find("<version>v0.1.7_240101</version>"), std::string::npos);
    EXPECT_EQ(staged("html/index.html"), "<html>upgraded</html>\n");
    EXPECT_EQ(staged(UPGRADE_STATUS_FILE_NAME), "success\n");
    // The empty path stands for the staging directory itself. Directories and files are held to
    // the same mode, whatever umask the test process runs with.
    for (const char *path : {"", "file", "file/version", "model", "html", "model/model", "html/index.html",
                             "file/version/version.xml"})
        EXPECT_EQ(modeOf(path), 0755u) << path;
}

TEST_F(UpgradeInstaller, PackedFolderIsStagedFileForFile)
{
    std::string folder = root.path("/source");
    root.writeFile("/source/model/model", UPGRADE_MODEL_WORD);
    root.writeFile("/source/file/version/version.xml", "<version>v0.2.0_1</version>");
    // 5003 bytes with a distinct tail: a copy that stops early or repeats a block would lose or
    // misplace the "end".
    root.writeFile("/source/file/bin/kbd_core", std::string(5000, 'x') + "end");
    // A file outside any subfolder must land directly in the staging directory.
    root.writeFile("/source/readme", "top level");
    ASSERT_EQ(install(packFolder(folder)), 0);
    EXPECT_EQ(staged("file/bin/kbd_core"), std::string(5000, 'x') + "end");
    EXPECT_EQ(staged("readme"), "top level");
    EXPECT_EQ(staged("model/model"), UPGRADE_MODEL_WORD);
}

TEST_F(UpgradeInstaller, NestedDirectoriesAreCreatedComponentByComponent)
{
    UpgradePackageBuilder builder;
    int model = builder.addDir(UPGRADE_MODEL_DIR);
    // One table entry covers three levels. Backslashes separate the components and one also closes
    // the path; "a" and "a\\b" have no entry of their own, so the installer has to create them on
    // the way to "c".
    int nested = builder.addDir("a\\b\\c\\");
    int version = builder.addDir(UPGRADE_VERSION_DIR);
    // The version file is added ahead of the model file because the check pass ends at the model
    // file.
    builder.addFile(version, "version.xml", "<version>v0.1.7_1</version>");
    builder.addFile(model, "model", UPGRADE_MODEL_WORD);
    builder.addFile(nested, "x", "deep");
    ASSERT_EQ(install(builder), 0);
    EXPECT_EQ(staged("a/b/c/x"), "deep");
    // The middle level was never named by an entry, yet it must get the same mode as a listed
    // directory.
    EXPECT_EQ(modeOf("a/b"), 0755u);
}

TEST_F(UpgradeInstaller, PackageWithoutItsModelAndVersionFilesIsRefused)
{
    // Both directories are present in every case, so only the missing files can be the reason for
    // the refusal. The flags say which of the two files is added.
    struct Case {
        const char *what;
        bool model, version;
    } cases[] = {{"no files", false, false}, {"model only", true, false}, {"version only", false, true}};
    for (const Case &c : cases) {
        UpgradePackageBuilder builder;
        int version = builder.addDir(UPGRADE_VERSION_DIR);
        int model = builder.addDir(UPGRADE_MODEL_DIR);
        if (c.version)
            builder.addFile(version, "version.xml", "<version>v0.1.7_1</version>");
        if (c.model)
            builder.addFile(model, "model", UPGRADE_MODEL_WORD);
        EXPECT_EQ(install(builder), -1) << c.what;
        EXPECT_FALSE(stagingExists()) << c.what;
    }
}

TEST_F(UpgradeInstaller, VersionRule)
{
    // An equal version is accepted and a lower one refused: v0.1.6 passes, v0.1.5 does not. The
    // text after the underscore does not affect the order, as "v0.1.6_anything" shows, but the
    // underscore part must be there, since "v0.1.7" alone is refused.
    struct Case {
        const char *version;
        int expected;
    } cases[] = {
        {"v0.1.6_230229", 0}, {"v0.1.6_anything", 0}, {"v1.0.0_x", 0}, {"v0.2.0_1", 0},
        {"v0.1.5_230229", -1}, {"v0.0.9_1", -1},
        // Unparsable texts are refused.
        {"v0.1.7", -1}, {"0.1.7_x", -1}, {"v0.1.x_1", -1}, {"", -1},
    };
    for (const Case &c : cases) {
        // An accepted case leaves its staging directory behind. Without this removal
        // v0.1.5_230229, which follows v0.2.0_1, would find that directory and fail the check that
        // nothing was staged.
        fs::remove_all(root.path(UPGRADE_STAGING_DIR));
        EXPECT_EQ(install(goodPackage(c.version)), c.expected) << c.version;
        EXPECT_EQ(stagingExists(), c.expected == 0) << c.version;
    }
    EXPECT_EQ(upgradeVersionNumber(RUNNING_FIRMWARE_VERSION), 16);
    // 99999999999 is larger than a 32-bit int can hold (2147483647), so the parser must report
    // failure instead of a wrapped number that could pass as a newer version.
    EXPECT_EQ(upgradeVersionNumber("v99999999999.0.0_x"), -1);
}

TEST_F(UpgradeInstaller, ModelFileEndsTheCheckPass)
{
    // A version file after the model file is not checked.
    UpgradePackageBuilder builder;
    // The order of the files matters here, not that of the directories. v0.0.1 is below the
    // accepted versions and would be refused if its file came first; behind the model file it no
    // longer counts.
    int model = builder.addDir(UPGRADE_MODEL_DIR);
    int version = builder.addDir(UPGRADE_VERSION_DIR);
    builder.addFile(model, "model", UPGRADE_MODEL_WORD);
    builder.addFile(version, "version.xml", "<version>v0.0.1_old</version>");
    EXPECT_EQ(install(builder), 0);
}

// Each of these is refused before anything is staged.
TEST_F(UpgradeInstaller, RefusedPackagesStageNothing)
{
    // Each case spoils one thing in an otherwise acceptable package, so a refusal can be traced to
    // that one change. A change either adds entries at once or stores a tweak for the header.
    struct Case {
        const char *what;
        // Called with the three directories already in the builder, and with the version file too
        // unless ownFiles is set.
        std::function<void(UpgradePackageBuilder &)> change;
        bool ownFiles = false; // the case lays out the model and version files itself
    } cases[] = {
        {"wrong magic", [](UpgradePackageBuilder &b) { b.tweak = [](UpgradePackageHeader &h) { h.magic[0] = 'X'; }; }},
        {"wrong sub magic",
         [](UpgradePackageBuilder &b) { b.tweak = [](UpgradePackageHeader &h) { std::memcpy(h.subMagic, "updb", 4); }; }},
        {"wrong model", [](UpgradePackageBuilder &b) { b.addFile(2, "model", "Q8"); }, true},
        {"model with a newline", [](UpgradePackageBuilder &b) { b.addFile(2, "model", "Q7\n"); }, true},
        {"model with a zero byte", [](UpgradePackageBuilder &b) { b.addFile(2, "model", std::string("Q7\0", 3)); }, true},
        {"old version", [](UpgradePackageBuilder &b) {
             // The version file stands before the model file, otherwise the check pass would end
             // before reaching it and the old version would go unnoticed.
             b.addFile(1, "version.xml", "<version>v0.1.5_230229</version>");
             b.addFile(2, "model", UPGRADE_MODEL_WORD);
         }, true},
        {"version file without the tag", [](UpgradePackageBuilder &b) {
             // v0.1.7_1 would be new enough, so the missing tag is the only ground for refusal.
             b.addFile(1, "version.xml", "v0.1.7_1");
             b.addFile(2, "model", UPGRADE_MODEL_WORD);
         }, true},
        {"no model file", [](UpgradePackageBuilder &b) { b.addFile(3, "index.html", "x"); }, true},
        {"dot-dot directory", [](UpgradePackageBuilder &b) { b.addFile(b.addDir("..\\"), "x", "x"); }},
        {"dot-dot inside a directory", [](UpgradePackageBuilder &b) { b.addFile(b.addDir("html\\..\\..\\"), "x", "x"); }},
        {"absolute directory", [](UpgradePackageBuilder &b) { b.addFile(b.addDir("/etc\\"), "x", "x"); }},
        {"slash in a directory", [](UpgradePackageBuilder &b) { b.addFile(b.addDir("a/b\\"), "x", "x"); }},
        {"empty component", [](UpgradePackageBuilder &b) { b.addFile(b.addDir("a\\\\b\\"), "x", "x"); }},
        {"lone separator", [](UpgradePackageBuilder &b) { b.addFile(b.addDir("\\"), "x", "x"); }},
        {"unterminated directory", [](UpgradePackageBuilder &b) { b.addFile(b.addDir(std::string(32, 'd')), "x", "x"); }},
        {"dot-dot file name", [](UpgradePackageBuilder &b) { b.addFile(3, "..", "x"); }},
        {"file name with dot-dot", [](UpgradePackageBuilder &b) { b.addFile(3, "..evil", "x"); }},
        {"absolute file name", [](UpgradePackageBuilder &b) { b.addFile(3, "/etc/passwd", "x"); }},
        {"empty file name", [](UpgradePackageBuilder &b) { b.addFile(3, "", "x"); }},
        {"unterminated file name", [](UpgradePackageBuilder &b) { b.addFile(3, std::string(32, 'n'), "x"); }},
        {"directory index past the table", [](UpgradePackageBuilder &b) { b.addFile(4, "x", "x"); }},
        {"negative directory index", [](UpgradePackageBuilder &b) { b.addFile(-1, "x", "x"); }},
        {"too many directories",
         [](UpgradePackageBuilder &b) { b.tweak = [](UpgradePackageHeader &h) { h.dirCount = UPGRADE_MAX_DIRS + 1; }; }},
        {"negative directory count", [](UpgradePackageBuilder &b) { b.tweak = [](UpgradePackageHeader &h) { h.dirCount = -1; }; }},
        {"too many files",
         [](UpgradePackageBuilder &b) { b.tweak = [](UpgradePackageHeader &h) { h.fileCount = UPGRADE_MAX_FILES + 1; }; }},
        {"negative offset", [](UpgradePackageBuilder &b) {
             // fileCount - 1 is the last entry, here the model file, which the loop adds after the
             // change has run. The index is therefore worked out inside the tweak and not when the
             // tweak is stored.
             b.tweak = [](UpgradePackageHeader &h) { h.files[h.fileCount - 1].offset = -4; };
         }},
        {"negative size", [](UpgradePackageBuilder &b) {
             b.tweak = [](UpgradePackageHeader &h) { h.files[h.fileCount - 1].size = -1; };
         }},
        {"size past the end", [](UpgradePackageBuilder &b) {
             // One byte too many is the smallest possible overrun, so it catches a bound that is
             // off by one.
             b.tweak = [](UpgradePackageHeader &h) { h.files[h.fileCount - 1].size += 1; };
         }},
        {"offset past the end", [](UpgradePackageBuilder &b) {
             // 0x7fffff00 is 255 below the largest signed 32-bit value. It is positive, so a test
             // for negative offsets alone lets it through; it has to be compared with the size of
             // the package.
             b.tweak = [](UpgradePackageHeader &h) { h.files[h.fileCount - 1].offset = 0x7fffff00; };
         }},
        {"truncated data", [](UpgradePackageBuilder &b) { b.truncateBy = 1; }},
        {"shorter than its header", [](UpgradePackageBuilder &b) { b.truncateBy = 23216 - 100; }},
    };
    for (const Case &c : cases) {
        // Entries 1-3: version, model and html directories; the model file comes last
        // unless the case adds its own.
        UpgradePackageBuilder builder;
        // The cases use these directory indices as plain numbers, so the order of the three calls
        // must stay. Entry 0 exists beforehand, which makes 4 the first index past the table.
        builder.addDir(UPGRADE_VERSION_DIR);
        builder.addDir(UPGRADE_MODEL_DIR);
        builder.addDir("html\\");
        if (!c.ownFiles)
            builder.addFile(1, "version.xml", "<version>v0.1.7_1</version>");
        // A bad entry goes in ahead of the model file, where the check pass still reaches it.
        // Added after the model file it could be missed before staging begins.
        c.change(builder);
        if (!c.ownFiles)
            builder.addFile(2, "model", UPGRADE_MODEL_WORD);
        EXPECT_EQ(install(builder), -1) << c.what;
        // As no case may stage anything, the rounds need no clean-up between them; a directory
        // left by one case would also fail the later ones.
        EXPECT_FALSE(stagingExists()) << c.what;
    }
}

TEST_F(UpgradeInstaller, MissingPackageIsRefused)
{
    EXPECT_EQ(installUpgradePackage(CGI_UPLOAD_DIR "absent.kbu"), -1);
    fs::create_directories(root.path(CGI_UPLOAD_DIR "dir.kbu"));
    EXPECT_EQ(installUpgradePackage(CGI_UPLOAD_DIR "dir.kbu"), -1);
    EXPECT_FALSE(stagingExists());
}

TEST_F(UpgradeInstaller, FileThatCannotBeStagedFailsTheUpgradeAndTakesItsFilesAway)
{
    // A folder where the last file must go: the move fails, no completion file is
    // written, and what this package staged before goes again.
    root.writeFile(UPGRADE_STAGING_DIR "html/kept.html", "of an earlier package");
    // A plain file cannot be moved over a directory, so this makes staging fail after the package
    // has passed its checks.
    fs::create_directories(root.path(UPGRADE_STAGING_DIR "html/index.html"));
    EXPECT_EQ(install(goodPackage()), -1);
    EXPECT_FALSE(fs::exists(root.path(UPGRADE_STAGING_DIR UPGRADE_STATUS_FILE_NAME)));
    // The directories that this package brought must go as well, not just the files in them.
    EXPECT_FALSE(fs::exists(root.path(UPGRADE_STAGING_DIR "model")));
    EXPECT_FALSE(fs::exists(root.path(UPGRADE_STAGING_DIR "file/version")));
    // The clean-up is limited to what this package put there. A file already present in a shared
    // directory stays, so the directory "html" cannot simply be deleted as a whole.
    EXPECT_EQ(staged("html/kept.html"), "of an earlier package");
}

TEST_F(UpgradeInstaller, LinkAtADirectoryOfEntryZeroIsNotFollowed)
{
    // Entry 0 names the staging directory itself, so its components are not created;
    // a link already there must not lead the files out.
    fs::create_directories(root.path(UPGRADE_STAGING_DIR));
    // The link's target also lies under the temporary root, so a failing test writes nothing
    // elsewhere on the host.
    fs::create_directories(root.path("/outside"));
    fs::create_directory_symlink(root.path("/outside"), root.path(UPGRADE_STAGING_DIR "evil"));
    UpgradePackageBuilder builder = goodPackage();
    // Directory index 0 puts the file in whatever entry 0 names, which the tweak below turns into
    // the link.
    builder.addFile(0, "planted", "x");
    // addDir would append a new entry, so entry 0 can only be renamed through the header. The
    // literal holds "evil" and a single backslash.
    builder.tweak = [](UpgradePackageHeader &h) { std::strcpy(h.dirs[0].path, "evil\\"); };
    EXPECT_EQ(install(builder), -1);
    EXPECT_TRUE(fs::is_empty(root.path("/outside")));
    EXPECT_FALSE(fs::exists(root.path(UPGRADE_STAGING_DIR UPGRADE_STATUS_FILE_NAME)));
}

TEST_F(UpgradeInstaller, EntriesSharingDataCannotStageMoreThanThePackageHolds)
{
    // 64 entries over the same 64 kB: 4 MB staged from a package of 90 kB.
    UpgradePackageBuilder builder = goodPackage();
    // The index of "html" in the directory table that goodPackage() builds; it must follow that
    // table if its order changes.
    int html = 3;
    // Only copy0 carries data, 65536 bytes. The other 63 entries start empty and are pointed at
    // that data by the tweak.
    for (int i = 0; i < 64; ++i)
        builder.addFile(html, "copy" + std::to_string(i), i == 0 ? std::string(64 * 1024, 'd') : std::string());
    builder.tweak = [](UpgradePackageHeader &h) {
        // The copies are the last 64 entries, so fileCount - 64 is copy0 and the loop covers copy1
        // to copy63. With 67 files in all, copy0 is entry 3 and the loop runs from 4 to 66.
        for (int i = h.fileCount - 63; i < h.fileCount; ++i) {
            // Each entry taken alone lies within the package. Only the sum of the sizes, 64 *
            // 65536 = 4194304 bytes for the copies, shows that more would be staged than the
            // package holds.
            h.files[i].offset = h.files[h.fileCount - 64].offset;
            h.files[i].size = h.files[h.fileCount - 64].size;
        }
    };
    EXPECT_EQ(install(builder), -1);
    EXPECT_FALSE(stagingExists());
}

TEST_F(UpgradeInstaller, AFifoIsRefusedWithoutBlocking)
{
    fs::create_directories(root.path(CGI_UPLOAD_DIR));
    std::string fifo = root.path(CGI_UPLOAD_DIR "fifo.kbu");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::future<int> result = std::async(std::launch::async, [] { return installUpgradePackage(CGI_UPLOAD_DIR "fifo.kbu"); });
    bool returned = result.wait_for(testDeadline(std::chrono::seconds(2))) == std::future_status::ready;
    if (!returned) {
        // Let a blocked open go on: a writer that leaves at once.
        int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_TRUE(returned);
    EXPECT_EQ(result.get(), -1);
    EXPECT_FALSE(stagingExists());
}

TEST_F(UpgradeInstaller, LinkInTheStagingDirectoryIsNotFollowed)
{
    fs::create_directories(root.path(UPGRADE_STAGING_DIR));
    fs::create_directories(root.path("/outside"));
    // Here the link sits at a directory that the package lists in the ordinary way, unlike the
    // test with entry 0. An existing "html" must be accepted only if it is a real directory.
    fs::create_directory_symlink(root.path("/outside"), root.path(UPGRADE_STAGING_DIR "html"));
    EXPECT_EQ(install(goodPackage()), -1);
    EXPECT_TRUE(fs::is_empty(root.path("/outside")));
}

TEST_F(UpgradeInstaller, TheMarkerOfAnEarlierUpgradeGoesWhenANewOneStarts)
{
    // Whatever stops the new one, the earlier "success" must not stand for its files.
    ASSERT_EQ(install(goodPackage()), 0);
    // The three cases stop the installer at different stages: on a package it rejects, on one it
    // cannot open, and during staging itself.
    struct Case {
        const char *what;
        std::function<void()> prepare;
    } cases[] = {
        {"refused package", [this] { goodPackage("v0.1.5_1").writeTo(root.path(packagePath)); }},
        {"missing package", [this] { fs::remove(root.path(packagePath)); }},
        {"file that cannot be staged", [this] {
             // The case before this one deleted the package, so it has to be written again.
             goodPackage().writeTo(root.path(packagePath));
             // The first installation left a file of this name, and create_directories cannot put
             // a directory where a file stands.
             fs::remove(root.path(UPGRADE_STAGING_DIR "html/index.html"));
             fs::create_directories(root.path(UPGRADE_STAGING_DIR "html/index.html"));
         }},
    };
    for (const Case &c : cases) {
        // Each round removes the marker, so it is put back before the next one; otherwise the
        // later cases would pass without testing anything.
        root.writeFile(UPGRADE_STAGING_DIR UPGRADE_STATUS_FILE_NAME, "success\n");
        c.prepare();
        // Calls the installer directly, since install() would write a package again and undo the
        // "missing package" case.
        EXPECT_EQ(installUpgradePackage(packagePath), -1) << c.what;
        EXPECT_FALSE(fs::exists(root.path(UPGRADE_STAGING_DIR UPGRADE_STATUS_FILE_NAME))) << c.what;
    }
}

TEST_F(UpgradeInstaller, StagedFilesReplaceThoseOfAnEarlierPackage)
{
    // Staging works on top of what is there: a file of the same name is replaced and other files
    // stay, so the directory is not emptied first.
    root.writeFile(UPGRADE_STAGING_DIR "html/index.html", "old");
    root.writeFile(UPGRADE_STAGING_DIR "html/kept.html", "kept");
    ASSERT_EQ(install(goodPackage()), 0);
    EXPECT_EQ(staged("html/index.html"), "<html>upgraded</html>\n");
    EXPECT_EQ(staged("html/kept.html"), "kept");
}

TEST(UpgradeNames, PlainFileNames)
{
    for (const char *name : {"pkg.kbu", "a", "v0.1.7_x.kbu", "a.b"})
        EXPECT_TRUE(isPlainFileName(name)) << name;
    // Two dots in a row are refused anywhere in the name, even in "a..b" where they name no parent
    // directory, and so is a slash in any position, including the last.
    for (const char *name : {"", ".", "..", "../pkg.kbu", "a/b", "/abs", "a..b", "pkg.kbu/"})
        EXPECT_FALSE(isPlainFileName(name)) << name;
}
