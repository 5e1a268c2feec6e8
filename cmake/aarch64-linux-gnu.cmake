# Cross-compiling for Linux on ARM64 with Debian's cross toolchain (g++-aarch64-linux-gnu), the
# programs run through user-mode emulation (qemu-aarch64-static) with the target's C library.
# The environment variable DUZOZOD_ARM64_LIBRARIES may name a folder of Debian's arm64 packages
# (tools/arm64-roots.sh makes it): the build then takes the libraries beyond the C and C++
# runtime from there, and the programs it runs at build time find them there under emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)
# The processor as Debian's packages name it.
set(DUZOZOD_DEBIAN_ARCHITECTURE arm64)

# Kept in the cache, for when the build configures itself again without the variable set.
if(NOT "$ENV{DUZOZOD_ARM64_LIBRARIES}" STREQUAL "")
    set(DUZOZOD_ARM64_LIBRARIES "$ENV{DUZOZOD_ARM64_LIBRARIES}" CACHE PATH "Debian's arm64 packages to build with" FORCE)
endif()
set(libraries "${DUZOZOD_ARM64_LIBRARIES}")
if(libraries)
    set(multiarch aarch64-linux-gnu)
    # As the system root, the folder is where the linker looks for libraries, after the cross
    # toolchain's own C and C++ runtime, and where it resolves the paths in their linker scripts.
    set(CMAKE_SYSROOT "${libraries}")
    # Debian's cross compiler keeps taking its own C and C++ headers; the packages' headers (X11
    # and the like) come after them, so that the folder's copy of the C library's headers is
    # never the one used.
    set(headers "-idirafter ${libraries}/usr/include/${multiarch} -idirafter ${libraries}/usr/include")
    string(APPEND CMAKE_C_FLAGS_INIT " ${headers}")
    string(APPEND CMAKE_CXX_FLAGS_INIT " ${headers}")
    # Libraries that the ones linked need in turn are looked up in the folder as well.
    set(link "-Wl,-rpath-link,${libraries}/usr/lib/${multiarch}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " ${link}")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " ${link}")
    string(APPEND CMAKE_MODULE_LINKER_FLAGS_INIT " ${link}")
    set(ENV{PKG_CONFIG_LIBDIR} "${libraries}/usr/lib/${multiarch}/pkgconfig:${libraries}/usr/share/pkgconfig")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "${libraries}")
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L "${libraries}")
endif()
