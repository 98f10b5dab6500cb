# SPDX-FileCopyrightText: 2026 QuiverBolt developers
# SPDX-License-Identifier: MIT
# Read by cpack before it makes a package. Without dpkg-shlibdeps cpack
# would quietly make a package whose Depends names none of the libraries the
# programs need; better no package.
find_program(QUIVERBOLT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT QUIVERBOLT_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps (Debian package dpkg-dev) is needed: it names the "
                        "libraries the packaged programs depend on")
endif()
