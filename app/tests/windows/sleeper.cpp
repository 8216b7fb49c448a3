// A stand-in Windows process for the program tests: with "--sleep N" it stays for N
// seconds (an earlier instance under the product's name); with anything else it ends
// at once (the web-browser opener the update notice starts).
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--sleep") == 0) Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
  return 0;
}
