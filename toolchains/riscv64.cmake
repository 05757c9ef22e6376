# SPDX-License-Identifier: MIT
# Debian's riscv64: 64-bit RISC-V.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(tempgrid_triplet riscv64-linux-gnu)
set(tempgrid_qemu qemu-riscv64)
# The architecture's names in a Debian package and in an RPM.
set(tempgrid_debian_arch riscv64)
set(tempgrid_rpm_arch riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/debian-cross.cmake)
