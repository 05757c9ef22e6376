# SPDX-License-Identifier: MIT
# Debian's armhf: 32-bit ARM with hardware floating point, with g++-arm-linux-gnueabihf.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(tempgrid_triplet arm-linux-gnueabihf)
set(tempgrid_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
