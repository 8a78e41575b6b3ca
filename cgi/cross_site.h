// Requests that a page of another site made a browser send: the device serves only
// its own pages and clients without a browser (which send none of these headers).
#pragma once

#include "request_environment.h"

#include <string>

// True when "Sec-Fetch-Site" says cross-site, or the Origin (without one, the Referer)
// names another host or port than the Host the request was sent to.
bool isCrossSiteRequest(const RequestEnvironment &request);

// "http://Host:80/path" -> "host:80"; the scheme's port when none is given; empty when
// the text is no URL with a host.
std::string urlAuthority(const std::string &url);
