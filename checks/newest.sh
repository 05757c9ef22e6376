#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the whole test suite, and the documents' promises that need the
# distributions' tools, where Debian's tools are newest, so that a new
# release of rpm, rpmlint, lintian, GCC, binutils, util-linux or mandoc
# meets a failing row before a user meets it: in a fresh root of Debian's
# stable and one of its unstable, each from the Debian archive that this
# machine's apt sources name (mmdebstrap), which hold what the README and
# BUILDING.md install and nothing made by hand, no rpm database among it.
# There a user of the root runs the README's test command, strict, the
# package cases included, and the cross step's builds and tests for every
# architecture, under qemu-user; and root runs the documents' commands
# that make and build the packages (checks/readme.sh packaging), and the
# Fedora build of the distro-build step, as CI runs them
# (checks/helpers/newest-root.sh). The roots are made and run at once;
# every one of these runs, and each that fails is shown, its errors first.
# Run it as root, which it needs for the roots.
# usage: newest.sh [SUITE...]   (default: stable unstable)
set -uo pipefail
label=newest
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

require_root "for the Debian roots"
need mmdebstrap
[ $# -gt 0 ] || set -- stable unstable

# What the documents install: the README's installs of what the build and
# the package cases need, the Debian packages of BUILDING.md's
# prerequisites for the packages, and those that each toolchain file names
# for a cross build; the README's own command installs the test tools.
toolchains=$(cmake -P "$source_dir/cmake/toolchain-packages.cmake") ||
    harness_failure "cmake lists no toolchain file: $toolchains"
arches=$(cut -d' ' -f1 <<<"$toolchains")
if ! { build_tools=$(block_installs "build-tools as root") &&
    package_tools=$(block_installs "package-tools as root") && packaging=$(prerequisite Packages); }; then
	harness_failure "the documents name no packages to install"
fi
# shellcheck disable=SC2046,SC2086 # the packages, one a word
packages=$(printf '%s\n' $build_tools $package_tools $packaging $(cut -d' ' -f2- <<<"$toolchains") |
    sort -u | paste -sd ' ' -)
if ! { test_tools=$(marked_block "test-tools as root") && test_command=$(marked_block test); }; then
	harness_failure "the README marks no command to install the test tools, or none to test"
fi

# The roots are made and run at once, as much of their time goes to the
# archive and to dpkg, not to the processor.
declare -A root_of=()
for suite; do
	dir=$tmp/$suite
	mkdir "$dir" || harness_failure "mkdir $dir failed"
	clone_of "$source_dir" "$dir/clone"
	echo "-- Debian $suite: $packages; then $test_tools; then, as a user, $test_command, and the cross step; then, as root, the documents' commands of the packages and the Fedora build"
	in_debian_root minbase "$suite" "$dir" newest-root.sh PACKAGES="$packages" \
	    TEST_TOOLS="$test_tools" TEST="$test_command" CROSS="bash checks/cross.sh" \
	    PACKAGING="bash .ci/in-clone.sh bash checks/readme.sh packaging" \
	    FEDORA="bash .ci/in-clone.sh bash checks/distro-build.sh fedora" \
	    >"$tmp/$suite.log" 2>&1 &
	root_of[$suite]=$!
done
for suite; do
	dir=$tmp/$suite
	if ! wait "${root_of[$suite]}"; then
		bad "Debian $suite: the root could not be made: $(errors_first "$tmp/$suite.log")"
		continue
	fi
	echo "-- Debian $suite:"
	grep '^-- ' "$tmp/$suite.log"
	# What each says when it passes, and its summary, which is shown.
	for row in "suite ^100% tests passed, 0 tests failed" "cross ^100% tests passed, 0 tests failed" \
	    "packaging ^readme: the documents' commands of the packages work as written" \
	    "fedora ^distro-build: the tarball builds, tests and packages the distributions' way: fedora$"; do
		read -r name said <<<"$row"
		status=$(cat "$dir/$name.status" 2>/dev/null) ||
		    harness_failure "Debian $suite: the root left no status of $name: $(ls "$dir")"
		if [ "$status" -ne 0 ] || ! grep -q "$said" "$dir/$name.out"; then
			bad "Debian $suite: $name failed, with status $status: $(errors_first "$dir/$name.out")"
			continue
		fi
		grep "$said" "$dir/$name.out" | sed 's/^/    /'
	done
	# The cross step passed for each architecture.
	passed=$(grep -c '^100% tests passed, 0 tests failed' "$dir/cross.out")
	expect_equal "Debian $suite: the architectures whose cross tests passed" "$passed" "$(wc -l <<<"$arches")"
done
[ "$failed" -eq 0 ] || exit 1
echo "newest: the whole test suite, and the documents' commands of the packages, pass strict where Debian's tools are newest: $*"
