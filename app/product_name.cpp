/*
 * Takes the running executable's name and drops a final ".exe" matched in any letter case, but
 * only when something stays before it.
 */
#include "app/product_name.h"

#include "services/processes.h"

std::string ProductOfExecutable() {
  std::string name = services::OwnExecutableName();
  if (name.size() > 4) {
    std::string ending = name.substr(name.size() - 4);
    for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ending == ".exe") name.resize(name.size() - 4);
  }
  return name;
}
