// The real kbd_core binary inside a test's device namespace, under a temporary device
// root: DHCP runs there with the tests' udhcpc (fixtures/bin), the one program the
// command runner is allowed to run besides its harmless local ones.
#pragma once

#include "net_namespace.h"
#include "test_root.h"

#include <string>
#include <sys/types.h>

class CoreInNamespace {
public:
    // Starts kbd_core and waits until it serves "/tmp/Server.sock".
    CoreInNamespace(const TestRoot &root, const NetNamespace &net);
    ~CoreInNamespace();
    CoreInNamespace(const CoreInNamespace &) = delete;
    CoreInNamespace &operator=(const CoreInNamespace &) = delete;

    bool serving() const { return mServing; }
    std::string log() const;

private:
    const TestRoot &mRoot;
    pid_t mPid = -1;
    bool mServing = false;
};
