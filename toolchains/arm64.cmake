# SPDX-License-Identifier: MIT
# Debian's arm64: 64-bit ARM.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(tempgrid_triplet aarch64-linux-gnu)
set(tempgrid_qemu qemu-aarch64)
# The architecture's names in a Debian package and in an RPM.
set(tempgrid_debian_arch arm64)
set(tempgrid_rpm_arch aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/debian-cross.cmake)
