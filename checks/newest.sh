#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the whole test suite where Debian's tools are newest, so that a new
# release of rpm, rpmlint, lintian, GCC, binutils or mandoc meets a failing
# row before a user meets it: in a fresh root of Debian's stable and one of
# its unstable, each from the Debian archive that this machine's apt
# sources name (mmdebstrap), which hold what the README and BUILDING.md
# install and nothing made by hand, no rpm database among it. There a user
# of the root runs the README's test command, strict, the package cases
# included, and the cross step's build and tests for arm64, under
# qemu-user (checks/helpers/newest-root.sh). Every failing case is shown.
# Run it as root, which it needs for the roots.
# usage: newest.sh [SUITE...]   (default: stable unstable)
set -uo pipefail
label=newest
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

require_root "for the Debian roots"
need mmdebstrap
[ $# -gt 0 ] || set -- stable unstable

# What the documents install: the README's build and packages, the Debian
# packages of BUILDING.md's prerequisites for the packages, and those that
# the arm64 toolchain file names for a cross build; the README's own
# command installs the test tools.
cross_packages=$(cmake -P "$source_dir/cmake/toolchain-packages.cmake" | sed -n 's/^arm64 //p')
[ -n "$cross_packages" ] || harness_failure "cmake names no packages for the arm64 toolchain"
packages=$({ readme_install "Build and run" && readme_install Packages &&
    prerequisite Packages && tr ' ' '\n' <<<"$cross_packages"; } | sort -u | paste -sd ' ' -) ||
    harness_failure "the documents name no packages to install"
test_tools=$(marked_block "test-tools as root")
test_command=$(marked_block test)
if [ -z "$test_tools" ] || [ -z "$test_command" ]; then
	harness_failure "the README marks no command to install the test tools, or none to test"
fi

for suite; do
	dir=$tmp/$suite
	mkdir "$dir" || harness_failure "mkdir $dir failed"
	clone_of "$source_dir" "$dir/clone"
	echo "-- Debian $suite: $packages; then $test_tools; then, as a user, $test_command"
	if ! in_debian_root minbase "$suite" "$dir" newest-root.sh PACKAGES="$packages" \
	    TEST_TOOLS="$test_tools" TEST="$test_command" CROSS="bash checks/cross.sh arm64" \
	    >"$tmp/$suite.log" 2>&1; then
		bad "Debian $suite: the root could not be made, or its test suite failed: $(cat "$tmp/$suite.log")"
		continue
	fi
	grep '^-- ' "$tmp/$suite.log"
	for log in suite cross; do
		grep -q '^100% tests passed, 0 tests failed' "$dir/$log.out" ||
		    bad "Debian $suite: the $log tests did not all pass: $(cat "$dir/$log.out")"
	done
	sed -n 's/^\(.*tests passed.*\)/    \1/p' "$dir/suite.out" "$dir/cross.out"
done
[ "$failed" -eq 0 ] || exit 1
echo "newest: the whole test suite passes strict where Debian's tools are newest: $*"
