// Every shell command of the device passes through here.
//
// On the device (no KBD_ROOT) a command runs through the shell as written.
// Under a device root the command line is first appended to the command log
// (KBD_COMMAND_LOG, else "commands.log" in the root), exactly as the shell would get
// it. Then:
//  - a canned result wins when the file named by KBD_COMMAND_RESULTS has a line
//    "<exit code> <command line>" for it; nothing runs;
//  - with KBD_COMMAND_RUN=none nothing runs and the result is 0;
//  - otherwise only harmless local actions run, with every device path in the line
//    moved under the root: "free", "cp", "rm", "mkdir", and programs installed under
//    the root ("/mnt/mtd/oem/bin/..."); programs named in KBD_COMMAND_ALLOW (a
//    space-separated list, for tests inside a network namespace of their own) run
//    as well. "killall -9 boa" stops the web server stand-in of this root by the pid
//    it wrote to "/tmp/boa.pid", never anything by name. Everything else ("reboot",
//    other "killall", "udhcpc", "route", "source", ...) is only recorded and reports
//    success.
#pragma once

#include <string>
#include <sys/types.h>

// Returns the command's exit status (0 for success), 128 + the signal number when it
// was killed by a signal, or -1 when it could not be run.
int runCommand(const std::string &command);
// The same, with the file mode creation mask of the command's shell set to `mask`
// (the service's own stays as it is): for a command whose files hold secrets.
int runCommandWithUmask(const std::string &command, mode_t mask);

// The command line as it runs under the current device root (device paths moved
// under the root); the line itself on the device. Exposed for tests.
std::string rootedCommandLine(const std::string &command);
