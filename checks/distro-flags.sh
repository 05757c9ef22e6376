#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the tree with the flags and build types with which Debian and
# Fedora build packages, and then as packagers who turn a protection off,
# each with warnings as errors, and runs the whole test suite on each, whose
# hardening cases follow the packager. Each packager's flag must win over
# the project's.
# usage: distro-flags.sh [BUILD-ROOT]   (default: build-distro in the tree)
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

program() { echo "$root/$1/celsgrid/celsgrid"; }
probe() { echo "$root/$1/tests/probe"; }

# debhelper hands CMake CPPFLAGS as part of CXXFLAGS, and build type None.
need dpkg-buildflags
CXXFLAGS="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS) $(
    DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS) \
    packager debian -DCMAKE_BUILD_TYPE=None

# Fedora's flags, with its %cmake's release flags, which leave the
# optimization to them.
# shellcheck disable=SC2054 # -Wp, takes a list with commas
fedora_cxxflags=(-O2 -flto=auto -ffat-lto-objects -g -grecord-gcc-switches
	-Wp,-D_FORTIFY_SOURCE=3 -Wp,-D_GLIBCXX_ASSERTIONS -fstack-protector-strong
	-fstack-clash-protection -fcf-protection)
CXXFLAGS=${fedora_cxxflags[*]} \
LDFLAGS="-Wl,-z,relro -Wl,-z,now -Wl,--as-needed -flto=auto" \
    packager fedora -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG
fortified "$(program fedora)" || fail "the Fedora build is not fortified"

# A packager who turns a protection off gets what was asked for.
LDFLAGS=-Wl,-z,lazy packager lazy
! bound_now "$(program lazy)" || fail "-z lazy lost to the project's -z now"
CXXFLAGS=-fcf-protection=none packager no-cf-protection
! main_code "$(program no-cf-protection)" | grep -q '^endbr' ||
    fail "-fcf-protection=none lost to the project's -fcf-protection"
CXXFLAGS=-fno-stack-protector packager no-stack-protector
! stack_guarded "$(probe no-stack-protector)" ||
    fail "-fno-stack-protector lost to the project's -fstack-protector-strong"
CXXFLAGS=-U_FORTIFY_SOURCE packager unfortified
! fortified "$(program unfortified)" || fail "-U_FORTIFY_SOURCE lost to the project's level"

# A level of fortification of the packager's own stands, without clashing
# with the project's.
packager fortify-3 "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -D_FORTIFY_SOURCE=3"
fortified "$(program fortify-3)" || fail "-D_FORTIFY_SOURCE=3 is not fortified"

# Build type None with no optimization: nothing to fortify, and no warning
# that fortifying needs it.
packager unoptimized -DCMAKE_BUILD_TYPE=None
! fortified "$(program unoptimized)" || fail "an unoptimized build is fortified"
echo "distro-flags: each build is what its flags asked for, and passes its tests"
