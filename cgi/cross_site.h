// Which requests come from the device's own pages. Every program sends a command to a
// server or writes a file, so a page of another site must not be able to start one:
// over plain HTTP to the device's LAN address a browser sends no Sec-Fetch-* headers,
// and an image or a no-cors fetch with referrerpolicy="no-referrer" carries neither
// Origin nor Referer. So a request is served only when it shows where it comes from;
// clients without a browser name the device in a Referer or an Origin.
#pragma once

#include "request_environment.h"

#include <string>

// True when "Sec-Fetch-Site" is "same-origin" or "none" (the user's own navigation), or
// the Origin (without one, the Referer) names the host and port the request was sent
// to; a Sec-Fetch-Site of another value, or an Origin or Referer naming another host
// (or "null"), is never served.
bool isOwnPageRequest(const RequestEnvironment &request);

// "http://Host:80/path" -> "host:80"; the scheme's port when none is given; empty when
// the text is no URL with a host.
std::string urlAuthority(const std::string &url);
