#include "web_device.h"

#include "wait_until.h"
#include "web_client.h"

#include <cstdlib>
#include <string>

int startWebDevice(const TestRoot &root, std::unique_ptr<KbdCoreProcess> &core)
{
    root.installCgiPrograms();
    int port = pickPort();
    if (port <= 0)
        return 0;
    setenv("KBD_BOA_PORT", std::to_string(port).c_str(), 1);
    core = std::make_unique<KbdCoreProcess>(root);
    if (!core->serving() || !waitUntil([port] { return accepting(port); }, 10000))
        return 0;
    return port;
}
