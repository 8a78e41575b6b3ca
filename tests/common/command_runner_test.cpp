/*
 * Checks how device paths and shell commands are redirected into a temporary root, so that code
 * written for the device can run on a host. A TestRoot in scope switches the redirection on; each
 * command is then recorded, and only those that act under the root are carried out. Environment
 * variables select canned results or record-only mode and are read by later calls in the same
 * process, so tests that set them also unset them.
 */
#include "command_runner.h"
#include "device_path.h"
#include "test_root.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(DevicePath, PrefixesTheRootOnlyWhenSet)
{
    // The variable may be set in the environment the tests were started from, which would spoil
    // the unprefixed case.
    unsetenv("KBD_ROOT");
    EXPECT_EQ(devicePath("/tmp/Server.sock"), "/tmp/Server.sock");
    TestRoot root;
    EXPECT_EQ(devicePath("/tmp/Server.sock"), root.root() + "/tmp/Server.sock");
    EXPECT_EQ(devicePath("relative/file"), "relative/file");
}

TEST(CommandRunner, RecordsEveryCommandInOrderAndRunsOnlyLocalActions)
{
    TestRoot root;
    // Commands that would change this host are only recorded.
    EXPECT_EQ(runCommand("reboot"), 0);
    EXPECT_EQ(runCommand("killall -9 boa"), 0);
    EXPECT_EQ(runCommand("udhcpc -i eth0"), 0);
    // File tools act on the device paths under the root.
    EXPECT_EQ(runCommand("mkdir -p /tmp/upload/sub"), 0);
    struct stat info;
    EXPECT_EQ(stat(root.path("/tmp/upload/sub").c_str(), &info), 0);
    EXPECT_EQ(runCommand("free -m > /mnt/mtd/oem/temp"), 0);
    // The output redirection has to be moved under the root too, not just the arguments of the
    // command.
    EXPECT_NE(root.readFile("/mnt/mtd/oem/temp").find("Mem:"), std::string::npos);
    EXPECT_EQ(root.commands(), (std::vector<std::string>{"reboot", "killall -9 boa", "udhcpc -i eth0",
                                                         "mkdir -p /tmp/upload/sub", "free -m > /mnt/mtd/oem/temp"}));
}

TEST(CommandRunner, RootedLineQuotesTheRootAndLeavesOtherWordsAlone)
{
    TestRoot root;
    // The quotes enclose the root alone. The rest of the path stays outside them so that the shell
    // still expands the * in the first example.
    std::string quoted = "'" + root.root() + "'";
    EXPECT_EQ(rootedCommandLine("cp /mnt/mtd/param/default/* /mnt/mtd/param/config/"),
              "cp " + quoted + "/mnt/mtd/param/default/* " + quoted + "/mnt/mtd/param/config/");
    EXPECT_EQ(rootedCommandLine("free -m >/mnt/mtd/oem/temp"), "free -m >" + quoted + "/mnt/mtd/oem/temp");
    // A device path counts only at the start of a word or right after a redirection sign, not in
    // the middle of a word.
    EXPECT_EQ(rootedCommandLine("echo a/mnt/x"), "echo a/mnt/x");
}

TEST(CommandRunner, CannedResultsAndRecordOnlyMode)
{
    TestRoot root;
    // A line holds the exit status and then the exact command it belongs to, so this rm reports 3.
    root.writeFile("/canned", "3 rm /mnt/mtd/param/config/LastConnectDev\n");
    setenv("KBD_COMMAND_RESULTS", root.path("/canned").c_str(), 1);
    EXPECT_EQ(runCommand("rm /mnt/mtd/param/config/LastConnectDev"), 3);
    unsetenv("KBD_COMMAND_RESULTS");

    setenv("KBD_COMMAND_RUN", "none", 1);
    EXPECT_EQ(runCommand("mkdir /tmp/never"), 0);
    unsetenv("KBD_COMMAND_RUN");
    struct stat info;
    EXPECT_NE(stat(root.path("/tmp/never").c_str(), &info), 0);
    // Both commands are on record, the one with a canned result and the one that was not run.
    EXPECT_EQ(root.commands().size(), 2u);
}

TEST(CommandRunner, ReportsTheExitStatusOfLocalPrograms)
{
    TestRoot root;
    root.writeFile("/mnt/mtd/oem/bin/fails", "#!/bin/sh\nexit 7\n");
    chmod(root.path("/mnt/mtd/oem/bin/fails").c_str(), 0755);
    EXPECT_EQ(runCommand("/mnt/mtd/oem/bin/fails"), 7);
    // A program that is not installed under the root is only recorded.
    EXPECT_EQ(runCommand("/mnt/mtd/oem/bin/absent"), 0);
}

TEST(CommandRunner, AMaskAppliesToTheCommandAloneAndIsNotPartOfItsLine)
{
    TestRoot root;
    root.writeFile("/mnt/mtd/oem/bin/writes", "#!/bin/sh\necho secret > \"$KBD_ROOT/tmp/written\"\n");
    chmod(root.path("/mnt/mtd/oem/bin/writes").c_str(), 0755);
    mode_t own = umask(022);
    EXPECT_EQ(runCommandWithUmask("/mnt/mtd/oem/bin/writes", 077), 0);
    // umask can only be read by setting it. This call restores the original mask and returns the
    // one in force, which must still be 022 and not the command's 077.
    EXPECT_EQ(umask(own), 022u);
    struct stat info;
    ASSERT_EQ(stat(root.path("/tmp/written").c_str(), &info), 0);
    // The shell creates the file with 0666, and 0666 without the bits of 077 is 0600. Under the
    // process's own mask of 022 it would have been 0644.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(root.commands(), std::vector<std::string>{"/mnt/mtd/oem/bin/writes"});
}
