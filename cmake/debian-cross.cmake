# SPDX-License-Identifier: MIT
#
# Shared by the toolchain files of toolchains/: Debian's cross compiler for
# tempgrid_triplet, its libraries under /usr/<triplet>, and qemu-user to
# run what it builds, so that the tests run as they do natively.
# usage: cmake -B build-arm64 --toolchain toolchains/arm64.cmake

# The Debian packages the toolchain needs, which
# cmake/toolchain-packages.cmake lists.
set(tempgrid_packages g++-${tempgrid_triplet} qemu-user)
if(tempgrid_packages_only)
	return()
endif()

set(CMAKE_SYSTEM_NAME Linux)
find_program(tempgrid_cross_compiler ${tempgrid_triplet}-g++
	NO_CMAKE_FIND_ROOT_PATH)
if(NOT tempgrid_cross_compiler)
	message(FATAL_ERROR "${tempgrid_triplet}-g++ is missing: "
		"install Debian's g++-${tempgrid_triplet} to build for "
		"${CMAKE_SYSTEM_PROCESSOR}.")
endif()
set(CMAKE_CXX_COMPILER ${tempgrid_cross_compiler})
set(CMAKE_CROSSCOMPILING_EMULATOR
	${tempgrid_qemu} -L /usr/${tempgrid_triplet})

set(CMAKE_FIND_ROOT_PATH /usr/${tempgrid_triplet})
# Tools such as gzip and strace run on the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
