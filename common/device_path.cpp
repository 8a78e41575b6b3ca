/*
 * Maps absolute device paths under the folder that KBD_ROOT names, reading the variable afresh on
 * each call.
 */
#include "device_path.h"

#include <cstdlib>

std::string deviceRoot()
{
    const char *root = std::getenv("KBD_ROOT");
    if (!root || !*root)
        return std::string();
    std::string value(root);
    // The path brings its own slash.
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    return value;
}

std::string devicePath(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return path;
    return deviceRoot() + path;
}
