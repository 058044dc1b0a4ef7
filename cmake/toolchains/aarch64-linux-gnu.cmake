# 64-bit ARM Linux, cross-built with Debian's aarch64-linux-gnu toolchain
# (g++-aarch64-linux-gnu): Debian 11's in the root that builds the shipped
# binary, this machine's for the C++ suites run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers come from the arm64 side only (Debian's cross
# packages keep it in /usr/aarch64-linux-gnu); programs run on the build
# machine. An arm64 build of a package of our own is named by its <Pkg>_DIR.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
