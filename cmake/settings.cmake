# SPDX-License-Identifier: MIT
#
# The build settings every executable shares: the interface target
# tempgrid_settings, and the warning and hardening flags, which go before
# the user's and packager's flags so that theirs come last and win.

include(CMakePushCheckState)
include(CheckCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)
check_pie_supported()

add_library(tempgrid_settings INTERFACE)
set_target_properties(tempgrid_settings PROPERTIES
	INTERFACE_POSITION_INDEPENDENT_CODE ON)
target_compile_features(tempgrid_settings INTERFACE cxx_std_17)
# The programs throw nothing; on the ARM EABI exception tables would
# otherwise pull in libgcc_s for its unwinder.
target_compile_options(tempgrid_settings INTERFACE -fno-exceptions)
# clang++ would otherwise record libstdc++, libm and libgcc_s as needed,
# and loading them is most of the cost of a run.
target_link_options(tempgrid_settings INTERFACE LINKER:--as-needed)

if(TEMPGRID_SANITIZE)
	set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
	target_compile_options(tempgrid_settings INTERFACE
		${sanitizers} -fno-omit-frame-pointer)
	target_link_options(tempgrid_settings INTERFACE ${sanitizers})
endif()

# tempgrid_accepted(OUT CXX|LINKER FLAG...): the flags the compiler (CXX)
# or the linker (LINKER) takes for this target. clang only warns of a flag
# its target lacks, so a warning counts as a refusal.
function(tempgrid_accepted out kind)
	cmake_push_check_state(RESET)
	set(CMAKE_REQUIRED_FLAGS -Werror)
	set(CMAKE_REQUIRED_QUIET ON)
	set(accepted)
	foreach(flag IN LISTS ARGN)
		string(MAKE_C_IDENTIFIER "tempgrid_${kind}${flag}" var)
		if(kind STREQUAL LINKER)
			check_linker_flag(CXX "LINKER:${flag}" ${var})
		else()
			check_compiler_flag(CXX "${flag}" ${var})
		endif()
		if(${var})
			list(APPEND accepted "${flag}")
		endif()
	endforeach()
	cmake_pop_check_state()
	set(${out} "${accepted}" PARENT_SCOPE)
endfunction()

set(project_cxx_flags
	-Wall -Wextra -Wpedantic -Wshadow -Wformat=2
	-Wconversion -Wdouble-promotion -Wfloat-equal)
set(project_link_flags)

# Debug information names the source and build folders; mapped, a build
# from one folder is the same bytes as one from any other. It stays off
# unless asked for, because distributions' tools find the sources of their
# debug packages by those names, and map them themselves.
tempgrid_accepted(prefix_map CXX -ffile-prefix-map=a=b)
if(TEMPGRID_PREFIX_MAP AND prefix_map)
	list(APPEND project_cxx_flags "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
	cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" inside)
	if(NOT inside)
		list(APPEND project_cxx_flags "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
	endif()
endif()

if(TEMPGRID_HARDEN)
	# -fcf-protection is x86's guard of indirect branches and returns,
	# -mbranch-protection=standard arm64's; each target takes its own.
	tempgrid_accepted(hardening CXX
		-fstack-protector-strong -fstack-clash-protection
		-fcf-protection -mbranch-protection=standard)
	tempgrid_accepted(linker_hardening LINKER
		-z,relro -z,now -z,noexecstack)
	list(APPEND project_cxx_flags ${hardening})
	list(TRANSFORM linker_hardening PREPEND -Wl, OUTPUT_VARIABLE project_link_flags)

	# glibc checks printf's arguments only when optimizing. A build whose
	# own flags define or undefine the level keeps what they say, and so
	# does a compiler that fortifies by itself, as some distributions
	# build theirs: a level of the project's would lower or redefine its
	# own. Elsewhere the level is the highest that the compiler and C
	# library give.
	set(fortified_configs)
	foreach(config IN LISTS tempgrid_configs)
		string(TOUPPER "${config}" upper)
		set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}")
		string(REGEX MATCHALL "(^| )-O[^ ]*" levels "${flags}")
		list(POP_BACK levels level)
		if(level AND NOT level MATCHES "-O0$"
		    AND NOT flags MATCHES "_FORTIFY_SOURCE")
			list(APPEND fortified_configs "${config}")
		endif()
	endforeach()
	if(fortified_configs)
		cmake_push_check_state(RESET)
		set(CMAKE_REQUIRED_QUIET ON)
		set(CMAKE_REQUIRED_FLAGS -O2)
		check_cxx_source_compiles([[
#ifndef _FORTIFY_SOURCE
#error the compiler leaves the level to the build
#endif
int main() { return 0; }
]] tempgrid_compiler_fortifies)
		set(CMAKE_REQUIRED_FLAGS "-O2 -D_FORTIFY_SOURCE=3")
		check_cxx_source_compiles([[
#include <cstdio>
#if !defined __USE_FORTIFY_LEVEL || __USE_FORTIFY_LEVEL < 3
#error level 3 is not to be had
#endif
int main() { return 0; }
]] tempgrid_fortify_3)
		cmake_pop_check_state()
	endif()
	if(fortified_configs AND NOT tempgrid_compiler_fortifies)
		set(fortify_level 2)
		if(tempgrid_fortify_3)
			set(fortify_level 3)
		endif()
		list(JOIN fortified_configs , fortified_configs)
		target_compile_definitions(tempgrid_settings INTERFACE
			$<$<CONFIG:${fortified_configs}>:_FORTIFY_SOURCE=${fortify_level}>)
	endif()
endif()

# CMake puts CMAKE_CXX_FLAGS and CMAKE_EXE_LINKER_FLAGS, which hold CXXFLAGS
# and LDFLAGS, before a target's own options, so the project's go in front
# of them here rather than on the target.
list(JOIN project_cxx_flags " " project_cxx_flags)
list(JOIN project_link_flags " " project_link_flags)
string(STRIP "${project_cxx_flags} ${CMAKE_CXX_FLAGS}" CMAKE_CXX_FLAGS)
string(STRIP "${project_link_flags} ${CMAKE_EXE_LINKER_FLAGS}" CMAKE_EXE_LINKER_FLAGS)
