// The real kbd_core binary inside a test's device namespace, under a temporary device
// root: DHCP runs there with the tests' udhcpc (fixtures/bin), the one program the
// command runner is allowed to run besides its harmless local ones.
#pragma once

#include "kbd_core_process.h"
#include "net_namespace.h"

KbdCoreOptions coreInNamespace(const NetNamespace &net);
