# SPDX-License-Identifier: MIT
# Debian's i386: 32-bit x86, whose x87 unit computes with excess precision, with g++-i686-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(tempgrid_triplet i686-linux-gnu)
set(tempgrid_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
