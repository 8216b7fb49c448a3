// The product's name as the program knows it before config.ini is read: the base
// name of its executable, which is "<product>.exe" (the instance guard compares it).
// It names the user's folders of the product (records, the kept password).
#pragma once

#include <string>

// Program text; the executable's name without a final ".exe" (in any case).
std::string ProductOfExecutable();
