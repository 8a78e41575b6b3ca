// Where the device's absolute paths live on this machine. On the device KBD_ROOT is
// unset and every path stands as it is; here it names a folder that stands in for
// the device's "/", so nothing touches this host's /mnt, /tmp or /dev.
#pragma once

#include <string>

// The folder in front of every device path, or an empty string on the device.
std::string deviceRoot();

// "/tmp/Server.sock" becomes "$KBD_ROOT/tmp/Server.sock"; relative paths are left alone.
std::string devicePath(const std::string &path);
