// The browser's side of the end-to-end tests: curl against the web server stand-in
// (busybox httpd) on 127.0.0.1.
#pragma once

#include <string>
#include <vector>

// A port the kernel has just handed out and taken back.
int pickPort();
// True when something accepts connections on the port.
bool accepting(int port);
// curl's output (the status line, header lines and body) for the arguments. The request
// names the page of the URL's own site in its Referer, as the device's pages do,
// unless the arguments give a Referer or an Origin header of their own ("Referer:"
// alone sends none).
std::string curl(const std::vector<std::string> &arguments);
// A program's JSON answer as the web server relays it.
std::string webAnswer(int code);
