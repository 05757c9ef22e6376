#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the tree as Debian and Fedora build packages, with their own flags
# and build types and warnings as errors, and runs the whole suite on each;
# then checks that a packager's flags override the project's.
# usage: distro-flags.sh [BUILD-ROOT]   (default: build-distro in the tree)
set -euo pipefail

src=$(cd "${0%/*}/.." && pwd)
cd "$src"
root=${1:-$src/build-distro}
unset CXXFLAGS LDFLAGS

# build NAME CMAKE-ARGUMENT...: a fresh build in $root/NAME, taking
# CXXFLAGS and LDFLAGS from the environment as CMake does.
build() {
	local dir=$root/$1
	shift
	echo "-- $(basename "$dir"): CXXFLAGS=${CXXFLAGS:-} LDFLAGS=${LDFLAGS:-} $*"
	rm -rf "$dir"
	cmake -S "$src" -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
	cmake --build "$dir" >/dev/null
}

suite() { ctest --test-dir "$root/$1" --output-on-failure -j4 | tail -n 3; }

fail() {
	echo "distro-flags: $*" >&2
	exit 1
}

elf() { echo "$root/$1/celsgrid/celsgrid"; }
fortified() { readelf --dyn-syms -W "$(elf "$1")" | grep -q ' __printf_chk'; }
bound_now() { readelf -d "$(elf "$1")" | grep -q 'BIND_NOW\|Flags:.* NOW'; }
# x86's -fcf-protection marks main as a target of indirect branches.
branch_marks() {
	objdump -d --disassemble=main "$(elf "$1")" | grep -c endbr || true
}

# debhelper hands CMake CPPFLAGS as part of CXXFLAGS, and build type None.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    build debian -DCMAKE_BUILD_TYPE=None
unset DEB_BUILD_MAINT_OPTIONS
suite debian

# Fedora's flags, with its %cmake's release flags, which leave the
# optimization to them.
fedora_cxxflags=(-O2 -flto=auto -ffat-lto-objects -g -grecord-gcc-switches
	-Wp,-D_FORTIFY_SOURCE=3 -Wp,-D_GLIBCXX_ASSERTIONS -fstack-protector-strong
	-fstack-clash-protection -fcf-protection)
CXXFLAGS=${fedora_cxxflags[*]} \
LDFLAGS="-Wl,-z,relro -Wl,-z,now -Wl,--as-needed -flto=auto" \
    build fedora -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG
suite fedora
fortified fedora || fail "the Fedora build is not fortified"

# With no flags at all the build is the project's own: fortified and
# bound at start.
build default
fortified default || fail "the default build is not fortified"
bound_now default || fail "the default build is not bound at start"

# A packager who turns a protection off gets what was asked for.
CXXFLAGS=-fcf-protection=none LDFLAGS=-Wl,-z,lazy build override
! bound_now override || fail "-z lazy lost to the project's -z now"
[ "$(branch_marks default)" -eq 0 ] || [ "$(branch_marks override)" -eq 0 ] ||
    fail "-fcf-protection=none lost to the project's -fcf-protection"

# A level of fortification of the packager's own stands, without clashing
# with the project's.
build fortify-3 "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -D_FORTIFY_SOURCE=3"
fortified fortify-3 || fail "-D_FORTIFY_SOURCE=3 is not fortified"
CXXFLAGS=-U_FORTIFY_SOURCE build unfortified
! fortified unfortified || fail "-U_FORTIFY_SOURCE lost to the project's level"
suite unfortified

# Build type None with no optimization: nothing to fortify, and no warning
# that fortifying needs it.
build unoptimized -DCMAKE_BUILD_TYPE=None
! fortified unoptimized || fail "an unoptimized build is fortified"
suite unoptimized
echo "distro-flags: each build is what its flags asked for"
