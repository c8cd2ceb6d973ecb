# Cross build of the Linux programs for s390x, a big-endian machine, on an
# x86-64 Debian machine (Debian: g++-s390x-linux-gnu, qemu-user-static,
# googletest):
#
#   cmake --toolchain cmake/s390x-linux-gnu.cmake -S . -B build-s390x
#   cmake --build build-s390x -j4
#   ctest --test-dir build-s390x -j4
#
# GoogleTest is compiled from the sources of Debian's googletest package
# (cmake/CrossGTest.cmake). The unit tests and their discovery run under
# qemu-user, named here, so no binfmt_misc entry is needed; the end-to-end
# tests of a native build run these programs through qemu (.ci/cross.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs are linked dynamically: qemu finds their C and C++
# run-time libraries under the cross compiler's root.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x-static -L /usr/s390x-linux-gnu)
