# Cross build of the Linux programs for arm64 (aarch64) on an x86-64
# Debian machine (Debian: g++-aarch64-linux-gnu, qemu-user-static,
# googletest):
#
#   cmake --toolchain cmake/aarch64-linux-gnu.cmake -S . -B build-aarch64
#   cmake --build build-aarch64 -j4
#   ctest --test-dir build-aarch64 -j4
#
# GoogleTest is compiled from the sources of Debian's googletest package
# (cmake/CrossGTest.cmake). The unit tests and their discovery run under
# qemu-user, named here, so no binfmt_misc entry is needed; the end-to-end
# tests of a native build run these programs through qemu (.ci/cross.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs are linked dynamically: qemu finds their C and C++
# run-time libraries under the cross compiler's root.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)
