// The real kbd_core binary inside a test's device namespace, under a temporary device
// root: DHCP runs there with the tests' udhcpc (fixtures/bin), the one program the
// command runner is allowed to run besides its harmless local ones.
#pragma once

#include "kbd_core_process.h"
#include "net_namespace.h"

KbdCoreOptions coreInNamespace(const NetNamespace &net);
// Writes the port's settings into the current configuration file ("static" or "dhcp",
// mask 255.255.255.0, DNS 10.77.0.1); false when the file lacks one of the elements.
bool configurePort(const TestRoot &root, const char *type, const char *ip, const char *gateway, const char *mac);
