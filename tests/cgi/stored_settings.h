// The settings kbd_core stored, read back from its configuration files.
#pragma once

#include "config_xml.h"

#include <gtest/gtest.h>

inline NetworkInfo storedNetwork(const char *path)
{
    NetworkInfo info;
    EXPECT_EQ(getNetworkInfo(path, &info), 0) << path;
    return info;
}

inline SystemSetting storedSystem(const char *path)
{
    SystemSetting setting;
    EXPECT_EQ(getSystemInfo(path, &setting), 0) << path;
    return setting;
}
