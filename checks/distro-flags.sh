#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the tree as packagers and their tools do, each with warnings as
# errors, and runs the whole test suite on each, whose hardening cases
# expect what the packager's flags leave on, and find off what they turn
# off: with Debian's and Fedora's flags and build types; with compilers
# that fortify by themselves, or whose defaults turn every protection off;
# with Gentoo's rule that compiles with CPPFLAGS; with packagers' flags that
# turn a protection off, fortify at a level of their own, do not optimize,
# would bring exceptions and unneeded libraries back, or strip at link;
# without the project's hardening; with the packager's last word over the
# build type's flags where BUILDING.md says so; and with a
# multi-configuration generator, whose default is the release build, in
# each configuration.
# usage: distro-flags.sh [BUILD-ROOT]   (default: build-distro in the tree)
set -uo pipefail
label=distro-flags
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

root=${1:-$source_dir/build-distro}
unset CXXFLAGS LDFLAGS CPPFLAGS
mkdir -p "$root" || harness_failure "mkdir $root failed"

# packager NAME CMAKE-ARGUMENT...: a fresh build in $root/NAME, taking
# CXXFLAGS and LDFLAGS from the environment as CMake does, whose whole
# suite passes, packages included.
packager() {
	local dir=$root/$1
	shift
	fresh_build "$source_dir" "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
	    -DTEMPGRID_PACKAGE_TESTS=ON "$@"
	suite "$dir"
}

# compiler NAME FLAG...: $root/NAME, g++ given the FLAGs before any other,
# as if they were its own defaults. A FLAG of the form -O:FLAGS gives FLAGS
# only where the compiler optimizes.
compiler() {
	local name=$1 flag always=() optimizing=()
	shift
	for flag; do
		case $flag in
		-O:*) optimizing+=("${flag#-O:}") ;;
		*) always+=("$flag") ;;
		esac
	done
	cat >"$root/$name" <<-EOF || harness_failure "the compiler $root/$name cannot be written"
		#!/bin/sh
		case " \$* " in
		*" -O0 "*) exec g++ ${always[*]} "\$@" ;;
		*" -O"*) exec g++ ${always[*]} ${optimizing[*]} "\$@" ;;
		*) exec g++ ${always[*]} "\$@" ;;
		esac
	EOF
	chmod +x "$root/$name" || harness_failure "chmod of $root/$name failed"
}

# debhelper hands CMake CPPFLAGS as part of CXXFLAGS, and build type None.
need dpkg-buildflags
CXXFLAGS="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS) $(
    DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS) \
    packager debian -DCMAKE_BUILD_TYPE=None

# Fedora's flags, as the macros of the Fedora recipe give them to rpmbuild
# in distro-build, with its %cmake's release flags, which leave the
# optimization to them.
need rpm
fedora() {
	rpm --load "$source_dir/packaging/fedora/macros" --eval "%$1"
}
CXXFLAGS=$(fedora optflags) LDFLAGS=$(fedora build_ldflags) \
    packager fedora -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG

# A compiler that fortifies by itself when optimizing, as several
# distributions build GCC, keeps its level: the project adds no definition,
# which would change it, and warn of a redefinition. Its level is 2, below
# the project's own, which a redefinition would show.
compiler fortifying-g++ -O:-D_FORTIFY_SOURCE=2
packager fortifying-compiler -DCMAKE_CXX_COMPILER="$root/fortifying-g++"

# Gentoo's cmake eclass compiles with the user's CPPFLAGS through a rule of
# its own, where the project does not see them in CMAKE_CXX_FLAGS.
cat >"$root/gentoo-rules.cmake" <<'EOF' || harness_failure "$root/gentoo-rules.cmake cannot be written"
set(CMAKE_CXX_COMPILE_OBJECT "<CMAKE_CXX_COMPILER> <DEFINES> <INCLUDES> -D_FORTIFY_SOURCE=2 <FLAGS> -o <OBJECT> -c <SOURCE>" CACHE STRING "C++ compile command" FORCE)
EOF
CXXFLAGS="-O2 -pipe" packager gentoo -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_USER_MAKE_RULES_OVERRIDE="$root/gentoo-rules.cmake"

# A compiler and linker whose defaults have none of the protections, as
# GCC and binutils built as they come: the project's flags are all there
# is.
compiler unhardened-g++ -fno-pie -no-pie -fno-stack-protector \
    -fno-stack-clash-protection -fcf-protection=none -Wl,-z,norelro -Wl,-z,lazy \
    -Wl,-z,execstack
packager unhardened-compiler -DCMAKE_CXX_COMPILER="$root/unhardened-g++"

# A packager who turns a protection off gets what was asked for, which
# the hardening case finds off.
LDFLAGS=-Wl,-z,lazy packager lazy
CXXFLAGS=-fcf-protection=none packager no-cf-protection
CXXFLAGS=-fno-stack-protector packager no-stack-protector
CXXFLAGS=-fstack-protector packager plain-stack-protector
LDFLAGS=-Wl,-z,execstack packager execstack
CXXFLAGS=-fno-stack-clash-protection packager no-stack-clash-protection
CXXFLAGS=-U_FORTIFY_SOURCE packager unfortified

# A level of fortification of the packager's own stands, without clashing
# with the project's.
packager fortify-3 "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -D_FORTIFY_SOURCE=3"

# Build type None with no optimization: nothing to fortify, and no warning
# that fortifying needs it.
packager unoptimized -DCMAKE_BUILD_TYPE=None

# Exceptions and every library linked would make the programs need more
# than libc.so.6: the project's -fno-exceptions and --as-needed come after
# the packager's flags.
CXXFLAGS=-fexceptions LDFLAGS=-Wl,--no-as-needed packager exceptions

# A packager who strips at link leaves no symbol for main.
LDFLAGS=-s packager stripped

# Without the project's hardening, the executables are still position
# independent.
packager unhardened -DTEMPGRID_HARDEN=OFF

# The packager's last word, as BUILDING.md states it: the build type's
# flags come after the packager's, so that a packager's -O1 loses to the
# default release build's -O3, and wins with the build type None, or with
# the build type's flags given. A configure is all that it takes.
# last_optimization CMAKE-ARGUMENT...: the last -O of the command that
# compiles celsgrid.cpp, where the build is configured with CXXFLAGS=-O1
# and the CMAKE-ARGUMENTs.
last_optimization() {
	local dir=$root/last-word
	rm -rf "$dir"
	CXXFLAGS=-O1 quietly cmake -S "$source_dir" -B "$dir" -DBUILD_TESTING=OFF "$@"
	grep '"command":.*celsgrid\.cpp' "$dir/compile_commands.json" >"$dir/command" ||
	    harness_failure "$dir/compile_commands.json has no command that compiles celsgrid.cpp"
	grep -oE ' -O[^ ]*' "$dir/command" | tail -n 1 | tr -d ' '
}
expect_equal "the last -O of CXXFLAGS=-O1 in the default release build" \
    "$(last_optimization)" -O3
# The default release build's flags, as BUILDING.md gives them.
# shellcheck disable=SC2016 # markdown's backquotes
stated=$(unfolded <"$source_dir/BUILDING.md" | grep -o '`CMAKE_CXX_FLAGS_RELEASE`, `[^`]*` for' |
    sed 's/.*, `\(.*\)` for/\1/')
expect_equal "the release build's flags that BUILDING.md gives" "$stated" \
    "$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:STRING=//p' "$root/last-word/CMakeCache.txt")"
expect_equal "the last -O of CXXFLAGS=-O1 with the build type None" \
    "$(last_optimization -DCMAKE_BUILD_TYPE=None)" -O1
expect_equal "the last -O of CXXFLAGS=-O1 with the release build's flags given" \
    "$(last_optimization -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG)" -O1

# With a multi-configuration generator, a build that names no
# configuration makes the release build, whose suite then passes alone;
# each other configuration's suite passes once it is built.
need ninja
dir=$root/multi-config
configs=(RelWithDebInfo MinSizeRel Debug)
fresh_build "$source_dir" "$dir" -G "Ninja Multi-Config" \
    "-DCMAKE_CONFIGURATION_TYPES=Release;$(IFS=';' && echo "${configs[*]}")" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DTEMPGRID_PACKAGE_TESTS=ON
suite "$dir" -C Release
for config in "${configs[@]}"; do
	quietly cmake --build "$dir" --config "$config"
	suite "$dir" -C "$config"
done
[ "$failed" -eq 0 ] || exit 1
echo "distro-flags: each build is what its flags asked for, and passes its tests"
