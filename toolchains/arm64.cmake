# SPDX-License-Identifier: MIT
# Debian's arm64: 64-bit ARM, with g++-aarch64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(tempgrid_triplet aarch64-linux-gnu)
set(tempgrid_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
