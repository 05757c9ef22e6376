# SPDX-License-Identifier: MIT
# Debian's s390x: 64-bit IBM Z, big-endian.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(tempgrid_triplet s390x-linux-gnu)
set(tempgrid_qemu qemu-s390x)
# The architecture's names in a Debian package and in an RPM.
set(tempgrid_debian_arch s390x)
set(tempgrid_rpm_arch s390x)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/debian-cross.cmake)
