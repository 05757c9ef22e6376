# SPDX-License-Identifier: MIT
# Debian's riscv64: 64-bit RISC-V, with g++-riscv64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(tempgrid_triplet riscv64-linux-gnu)
set(tempgrid_qemu qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
