// Reading the configuration file "config.ini" (its format: app/config_file.h).
#pragma once

// Reads "config.ini" of the current folder into AppState.productName, homepageUrl,
// supportQq and versionPath. A missing or damaged file shows one message and then
// terminates the process at once (no orderly end): the call does not return then.
void ReadConfiguration();
