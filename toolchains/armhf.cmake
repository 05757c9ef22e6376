# SPDX-License-Identifier: MIT
# Debian's armhf: 32-bit ARM with hardware floating point.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(tempgrid_triplet arm-linux-gnueabihf)
set(tempgrid_qemu qemu-arm)
# The architecture's names in a Debian package and in an RPM.
set(tempgrid_debian_arch armhf)
set(tempgrid_rpm_arch armv7hl)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/debian-cross.cmake)
