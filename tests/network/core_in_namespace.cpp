/*
 * Prepares the real service for a test: one function builds the options that start it in the
 * test's network namespace, the other fills port settings into the default configuration and saves
 * it as the current one.
 */
#include "core_in_namespace.h"

#include "device_files.h"

#include <cstdlib>

namespace {

bool replaceElement(std::string &text, const std::string &tag, const std::string &value)
{
    size_t open = text.find("<" + tag + ">");
    // If the opening tag is missing, open is npos and this search finds nothing either.
    size_t close = text.find("</" + tag + ">", open);
    if (open == std::string::npos || close == std::string::npos)
        return false;
    // The 2 stands for the angle brackets: an ip tag found at 10 has its text from 14.
    size_t begin = open + tag.size() + 2;
    text.replace(begin, close - begin, value);
    return true;
}

} // namespace

KbdCoreOptions coreInNamespace(const NetNamespace &net)
{
    KbdCoreOptions options;
    options.netns = net.device();
    options.environment = {
        {"PATH", std::string(KBD_SOURCE_DIR) + "/tests/network/fixtures/bin:" + std::getenv("PATH")},
        {"KBD_COMMAND_ALLOW", "udhcpc"},
    };
    return options;
}

bool configurePort(const TestRoot &root, const char *type, const char *ip, const char *gateway, const char *mac)
{
    std::string text = root.readFile(DEFAULT_CONFIG_FILE_PATH);
    // Stops at the first element that is missing; those after it keep their default text.
    bool whole = replaceElement(text, "type", type) && replaceElement(text, "ip", ip) &&
                 replaceElement(text, "mask", "255.255.255.0") && replaceElement(text, "gateway", gateway) &&
                 replaceElement(text, "dns", "10.77.0.1") && replaceElement(text, "mac", mac);
    root.writeFile(CONFIG_FILE_PATH, text);
    return whole;
}
