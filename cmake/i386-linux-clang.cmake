# Toolchain of the fuzz build: the 32-bit x86 settings of i386-linux.cmake with clang,
# which alone has libFuzzer. It uses the same i386 libraries and libstdc++.
include(${CMAKE_CURRENT_LIST_DIR}/i386-linux.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
