# Cross build for 64-bit ARM Linux with Debian's cross toolchain (g++-aarch64-linux-gnu);
# the tests run under qemu-aarch64 with the cross C library as its sysroot.
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Configure with -DAARCH64_COMPILER=clang for Clang with --target=aarch64-linux-gnu, which
# takes the same cross C library, libstdc++ and binutils.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(AARCH64_SYSROOT /usr/aarch64-linux-gnu)

set(AARCH64_COMPILER gcc CACHE STRING "gcc or clang")
if(AARCH64_COMPILER STREQUAL "clang")
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
  # Clang links with the cross binutils' linker.
  set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=/usr/bin/aarch64-linux-gnu-ld)
  set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=/usr/bin/aarch64-linux-gnu-ld)
  set(CMAKE_MODULE_LINKER_FLAGS_INIT -fuse-ld=/usr/bin/aarch64-linux-gnu-ld)
else()
  set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
endif()

set(CMAKE_FIND_ROOT_PATH ${AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs every test program through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${AARCH64_SYSROOT})
