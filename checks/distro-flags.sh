#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the tree with the flags and build types with which Debian and
# Fedora build packages, and then as packagers who turn a protection off,
# each with warnings as errors, and runs the whole test suite on each, whose
# hardening cases follow the packager. Each packager's flag must win over
# the project's.
# usage: distro-flags.sh [BUILD-ROOT]   (default: build-distro in the tree)
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -euo pipefail
label=distro-flags
# shellcheck source=../tests/lib.sh
. "${0%/*}/../tests/lib.sh"

root=${1:-$source_dir/build-distro}
unset CXXFLAGS LDFLAGS

# packager NAME CMAKE-ARGUMENT...: a fresh build in $root/NAME, taking
# CXXFLAGS and LDFLAGS from the environment as CMake does, whose whole
# suite passes.
packager() {
	local dir=$root/$1
	shift
	fresh_build "$source_dir" "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
	    -DTEMPGRID_PACKAGE_TESTS=ON "$@"
	suite "$dir"
}

# each BUILD CHECK: CHECK holds of each program of $root/BUILD, which is
# BUILD/PROGRAM/PROGRAM there; none BUILD CHECK: it holds of none of them.
each() {
	local prog
	facts "$root/$1"
	for prog in $(programs); do
		"$2" "$root/$1/$prog/$prog" || return 1
	done
}
none() {
	local prog
	facts "$root/$1"
	for prog in $(programs); do
		! "$2" "$root/$1/$prog/$prog" || return 1
	done
}
# x86's -fcf-protection marks main as a target of indirect branches.
branch_target() {
	main_code "$1" | grep -q '^endbr'
}
probe() { echo "$root/$1/tests/probe"; }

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
	rpm --load "$source_dir/checks/distro/fedora/macros" --eval "%$1"
}
CXXFLAGS=$(fedora optflags) LDFLAGS=$(fedora build_ldflags) \
    packager fedora -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG
each fedora fortified || fail "the Fedora build is not fortified"

# A compiler that fortifies at level 3 by itself when optimizing, as
# several distributions build GCC, keeps its level: the project adds no
# definition, which would lower it, or warn of a redefinition.
cat >"$tmp/fortifying-g++" <<'SH'
#!/bin/sh
case " $* " in
*" -O0 "*) exec g++ "$@" ;;
*" -O"*) exec g++ -D_FORTIFY_SOURCE=3 "$@" ;;
*) exec g++ "$@" ;;
esac
SH
chmod +x "$tmp/fortifying-g++"
packager fortifying-compiler -DCMAKE_CXX_COMPILER="$tmp/fortifying-g++"
each fortifying-compiler fortified || fail "the fortifying compiler's build is not fortified"

# A packager who turns a protection off gets what was asked for.
LDFLAGS=-Wl,-z,lazy packager lazy
none lazy bound_now || fail "-z lazy lost to the project's -z now"
CXXFLAGS=-fcf-protection=none packager no-cf-protection
none no-cf-protection branch_target ||
    fail "-fcf-protection=none lost to the project's -fcf-protection"
CXXFLAGS=-fno-stack-protector packager no-stack-protector
! stack_guarded "$(probe no-stack-protector)" ||
    fail "-fno-stack-protector lost to the project's -fstack-protector-strong"
CXXFLAGS=-U_FORTIFY_SOURCE packager unfortified
none unfortified fortified || fail "-U_FORTIFY_SOURCE lost to the project's level"

# A level of fortification of the packager's own stands, without clashing
# with the project's.
packager fortify-3 "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -D_FORTIFY_SOURCE=3"
each fortify-3 fortified || fail "-D_FORTIFY_SOURCE=3 is not fortified"

# Build type None with no optimization: nothing to fortify, and no warning
# that fortifying needs it.
packager unoptimized -DCMAKE_BUILD_TYPE=None
none unoptimized fortified || fail "an unoptimized build is fortified"
echo "distro-flags: each build is what its flags asked for, and passes its tests"
