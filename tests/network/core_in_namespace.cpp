#include "core_in_namespace.h"

#include <cstdlib>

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
