# Cross build for 64-bit ARM with Debian's cross compiler (g++-aarch64-linux-gnu) and libraries of
# the arm64 architecture (libmd-dev:arm64). Boost and nlohmann/json are header-only and come from
# the build machine. The device-arm64 preset uses it (fully static); tools/device-check runs the
# result on an arm64 kernel in qemu-system-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
# Programs run on the build machine; libraries and headers may come from either place, the
# arm64 libraries being found through the multiarch directory above.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
