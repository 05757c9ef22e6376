#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the tree with each toolchain file of toolchains/, with warnings as
# errors, in build-ARCH, and runs the whole test suite there under
# qemu-user, packages included.
# usage: cross.sh [ARCH...]   (default: every toolchain file)
set -uo pipefail
label=cross
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

if [ $# -gt 0 ]; then
	arches=("$@")
else
	mapfile -t arches < <(cmake -P "$source_dir/cmake/toolchain-packages.cmake" | cut -d' ' -f1)
	[ ${#arches[@]} -gt 0 ] || harness_failure "cmake lists no toolchain file"
fi
for arch in "${arches[@]}"; do
	fresh_build "$source_dir" "$source_dir/build-$arch" \
	    --toolchain "$source_dir/toolchains/$arch.cmake" \
	    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DTEMPGRID_PACKAGE_TESTS=ON
	suite "$source_dir/build-$arch"
done
