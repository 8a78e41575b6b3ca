// Readers and writers of the XML settings files (config.xml and its default copy,
// version.xml). Every call loads the whole file and, for writers, replaces it as a
// whole; paths are device paths. 0 is success.
#pragma once

#include "gui_protocol.h"

#include <mxml.h>
#include <optional>
#include <string>

// The factory MAC: reads as "no MAC yet", so the network module makes one.
#define FACTORY_MAC "00:84:12:23:34:45"

int getNetworkInfo(const char *path, NetworkInfo *info);
int getSystemInfo(const char *path, SystemSetting *setting);
int getVersion(const char *path, SystemSetting *setting);
// -1: the file cannot be read or lacks an element, or cannot be written; -2: save failed.
int setSystemInfo(const char *path, const SystemSetting *setting);
// -1: missing path, the file cannot be read or lacks an element, or cannot be written;
// -2: missing or invalid record, or save failed.
int setNetworkInfo(const char *path, const NetworkInfo *info);
// Both in one save of the file, so that it never holds one without the other; the
// results of the two above.
int setNetworkAndSystemInfo(const char *path, const NetworkInfo *info, const SystemSetting *setting);

// 0 for a MAC a port can take as its own: six two-digit hexadecimal groups split by
// ":", neither a group (multicast) nor the zero address; -1 otherwise.
int checkMac(const char *text);
// 0 for the format alone.
int matchMacRegex(const char *text);
// The mac text of the current config.xml, or nothing.
std::optional<std::string> getMacFromConfig();

const char *configWhitespace(mxml_node_t *node, int where);

// Replaces the file `to` by a copy of `from` (both device paths), atomically; the
// replaced file is kept beside it with ".bad" appended. 0 on success.
int restoreConfigFile(const char *from, const char *to);
