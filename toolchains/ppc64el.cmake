# SPDX-License-Identifier: MIT
# Debian's ppc64el: 64-bit little-endian POWER.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(tempgrid_triplet powerpc64le-linux-gnu)
set(tempgrid_qemu qemu-ppc64le)
# The architecture's names in a Debian package and in an RPM.
set(tempgrid_debian_arch ppc64el)
set(tempgrid_rpm_arch ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/debian-cross.cmake)
