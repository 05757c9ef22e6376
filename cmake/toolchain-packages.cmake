# SPDX-License-Identifier: MIT
#
# Prints each toolchain file of toolchains/, by the name of its
# architecture, with the Debian packages it needs, one architecture a line:
#   cmake -P cmake/toolchain-packages.cmake
#   arm64 g++-aarch64-linux-gnu qemu-user

file(GLOB toolchains ${CMAKE_CURRENT_LIST_DIR}/../toolchains/*.cmake)

function(print_packages toolchain)
	set(tempgrid_packages_only ON)
	include(${toolchain})
	cmake_path(GET toolchain STEM arch)
	execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${arch} ${tempgrid_packages})
endfunction()

foreach(toolchain IN LISTS toolchains)
	print_packages(${toolchain})
endforeach()
