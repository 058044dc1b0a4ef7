# 64-bit x86 Linux with the build machine's own gcc and g++ (the Debian 11
# root's, for the shipped binary): a native build, named so that every
# shipped target has a toolchain file of its own.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
