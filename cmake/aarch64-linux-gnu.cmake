# Cross-building for Linux on ARM64 with Debian's g++-aarch64-linux-gnu.
# Libraries beyond the C and C++ runtimes come from Debian's arm64 packages
# (multiarch, e.g. libfftw3-dev:arm64). Programs, the test discovery
# included, run under qemu-aarch64 (Debian qemu-user) on the multiarch
# runtime (libc6:arm64, libstdc++6:arm64): pointing qemu at the cross
# compiler's copy instead (-L) would mix its loader with the multiarch C
# library, whose versions differ, and threads then hang.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# The multiarch libraries lie outside the cross root, under /usr/lib.
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
# So do their headers, and the architecture-free ones (CLI11, LV2), under /usr/include.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
find_program(DAV_QEMU_AARCH64 qemu-aarch64)
if(DAV_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DAV_QEMU_AARCH64})
endif()
