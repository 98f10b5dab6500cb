# SPDX-FileCopyrightText: 2026 QuiverBolt developers
# SPDX-License-Identifier: MIT
# Cross-build for 64-bit ARM Linux phones (PinePhone, Librem 5) on a Debian
# machine of another architecture, with Debian's multiarch packages: the cross
# compiler (crossbuild-essential-arm64), the :arm64 Qt and Boost development
# packages, and this machine's own moc, uic, rcc and qdbusxml2cpp. The arm64
# Qt 6 finds those through QT_HOST_PATH: this machine's Qt 6 (its CMake files
# in this machine's library folder). scripts/package arm64 installs all of it.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# This machine's Qt 6, whose tools the arm64 Qt 6 runs.
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
    OUTPUT_VARIABLE quiverbolt_build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(QT_HOST_PATH /usr CACHE PATH "This machine's Qt 6, whose tools the cross-build runs")
set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/${quiverbolt_build_multiarch}/cmake"
    CACHE PATH "This machine's Qt 6 CMake files")

# Libraries and headers of the target architecture; programs of this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH /)

# pkg-config reads the arm64 descriptions only. libpq-dev cannot be installed
# for two architectures at once, so its arm64 files are unpacked into
# build/cross/aarch64-linux-gnu (scripts/package does that) and looked up there.
set(QUIVERBOLT_CROSS_ROOT "${CMAKE_CURRENT_LIST_DIR}/../build/cross/aarch64-linux-gnu"
    CACHE PATH "Unpacked arm64 development files that cannot be installed beside this machine's")
set(ENV{PKG_CONFIG_LIBDIR}
    "${QUIVERBOLT_CROSS_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")

# Test programs run under qemu's user-mode emulator (Debian's qemu-user).
find_program(QUIVERBOLT_QEMU_AARCH64 qemu-aarch64)
if(QUIVERBOLT_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${QUIVERBOLT_QEMU_AARCH64}")
endif()
