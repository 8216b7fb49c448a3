// Whether an address taken from a page may be loaded by the promotion: the pages of
// the community site arrive over plain HTTP, so anyone on the way can plant links.
#pragma once

#include <string>

// True when `address` is an http: or https: address (either letter case) whose host
// is the host of `siteUrl`, compared without letter case; the port is not compared.
// Anything else is refused: another scheme, another host, user information before the
// host, white space or control characters anywhere.
bool IsSiteAddress(const std::string& address, const std::string& siteUrl);
