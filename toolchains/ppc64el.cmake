# SPDX-License-Identifier: MIT
# Debian's ppc64el: 64-bit little-endian POWER, with g++-powerpc64le-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(tempgrid_triplet powerpc64le-linux-gnu)
set(tempgrid_qemu qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
