# Linux on 64-bit ARM with Debian's cross toolchain (crossbuild-essential-arm64)
# and the :arm64 development packages, installed by `scripts/setup.sh android`.
# The same code the NDK compiles for arm64-v8a, built where there is no NDK.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Debian's multiarch layout keeps both architectures under /usr; only
# pkg-config has to be told to read the arm64 descriptions.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Programs run on the build machine; libraries and headers are arm64's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Programs built for arm64 run under qemu-user when it is there, with the
# loader and the C library of the libc6:arm64 package (multiarch, under /lib
# and /usr/lib/aarch64-linux-gnu, where the :arm64 libraries are). Not
# "-L /usr/aarch64-linux-gnu": that takes the cross toolchain's loader but,
# finding no libc.so.6 of its own at the multiarch path, the package's C
# library of another build, and the two hang in the first thread a program
# starts (SDL's audio thread, a test's worker).
find_program(MELKEY_QEMU_AARCH64 qemu-aarch64)
if(MELKEY_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${MELKEY_QEMU_AARCH64}")
endif()
