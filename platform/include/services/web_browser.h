// The desktop's default web browser, and the addresses it may be given.
#pragma once

#include <string>

namespace services {

// Opens the address in the default web browser (one argument, never a shell). Only
// http: and https: addresses are opened; anything else is said in one line on the
// diagnostic output and not opened (false).
bool OpenInDefaultBrowser(const std::string& url);
// Whether the text is an http: or https: address (either letter case) without control
// characters.
bool IsWebAddress(const std::string& url);
// IsWebAddress, and when it is not, one diagnostic line that says so.
bool AdmitWebAddress(const std::string& url);

}  // namespace services
