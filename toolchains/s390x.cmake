# SPDX-License-Identifier: MIT
# Debian's s390x: 64-bit IBM Z, big-endian, with g++-s390x-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(tempgrid_triplet s390x-linux-gnu)
set(tempgrid_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
