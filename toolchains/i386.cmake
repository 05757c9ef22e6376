# SPDX-License-Identifier: MIT
# Debian's i386: 32-bit x86, whose x87 unit computes with excess precision.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(tempgrid_triplet i686-linux-gnu)
set(tempgrid_qemu qemu-i386)
# The architecture's names in a Debian package and in an RPM.
set(tempgrid_debian_arch i386)
set(tempgrid_rpm_arch i686)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/debian-cross.cmake)
