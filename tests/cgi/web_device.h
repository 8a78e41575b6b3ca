// The device as a browser reaches it: the CGI programs in the web server's CGI folder,
// the real kbd_core under the test's root and the web server stand-in it starts.
#pragma once

#include "kbd_core_process.h"
#include "test_root.h"

#include <memory>

// Installs the programs and starts kbd_core with the web server on a free loopback port
// (KBD_BOA_PORT, left set for the test); the port once the server accepts, else 0.
int startWebDevice(const TestRoot &root, std::unique_ptr<KbdCoreProcess> &core);
