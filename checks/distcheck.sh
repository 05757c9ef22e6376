#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a release builds from what it ships: the tarball holds exactly
# the files that git tracks and .tarball-version, which names its version,
# and unpacked and made read-only it configures, builds and passes the
# whole test suite, packages included, and refuses to make a tarball of
# itself. It builds where users and packagers do: in a folder whose path has
# a blank and a quote, for a maintainer whose name has a quote, a letter
# beyond ASCII and a ${HOME} that no one is to expand, in a locale that no
# machine has, under a preloaded libfaketime a year and more ahead, as
# reprotest varies the time. Run as root, it does all that as nobody, so
# that the read-only tree holds and nothing needs root.
# usage: distcheck.sh TARBALL TOP-FOLDER
#        (or cmake --build build --target distcheck)
#        distcheck.sh --tree TREE BUILD   (the tarball's tree, unpacked
#                                         in TREE, built in BUILD)
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -uo pipefail
label=distcheck
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

# With --tree TREE BUILD: the build of the unpacked tree, its suite, and
# what it must refuse, as the user who builds it, by TREE's own script.
if [ "${1-}" = --tree ]; then
	tree=$2 build=$3
	fresh_build "$tree" "$build" -DTEMPGRID_PACKAGE_TESTS=ON \
	    "-DTEMPGRID_MAINTAINER=Pat O'Brien-Müller \${HOME} <pat@example.net>" \
	    -DTEMPGRID_HOMEPAGE=https://example.net/tempgrid
	suite "$build"
	require_dist_refused "$build" "git cannot say which checkout"
	targets=$(cmake --build "$build" --target help) || fail "the build lists no targets: $targets"
	! grep -q package_source <<<"$targets" || fail "CPack offers its package_source"
	exit 0
fi

tarball=$(realpath "$1") top=$2
need faketime
tar -tzf "$tarball" | sort >"$tmp/listed" || harness_failure "tar cannot list $tarball"
{
	git -C "$source_dir" ls-files | sed "s|^|$top/|"
	echo "$top/.tarball-version"
} | sort >"$tmp/shipped" || harness_failure "git cannot list the tracked files"
diff "$tmp/shipped" "$tmp/listed" >&2 ||
    fail "the tarball is not the tracked files and .tarball-version (< to ship, > shipped)"
tar -xzf "$tarball" -C "$tmp" || harness_failure "tar cannot unpack $tarball"
chmod -R a-w "$tmp/$top" || harness_failure "chmod of $tmp/$top failed"

work=$tmp/work
build="$work/Pat O'Brien's build"
mkdir "$work" || harness_failure "mkdir $work failed"
# A locale of a name that no machine has, shown to be missing here: a
# program given it runs in the C locale's ASCII.
nowhere=tempgrid_NOWHERE.UTF-8
[ "$(LC_ALL=$nowhere locale charmap 2>/dev/null)" != UTF-8 ] ||
    harness_failure "this machine has the locale $nowhere, which is to be missing"
if [ "$(id -u)" -eq 0 ]; then
	chown nobody: "$work" || harness_failure "chown of $work failed"
fi
cd "$work" || harness_failure "cannot enter $work"
as_nobody "$work"
"${nobody[@]}" env LC_ALL="$nowhere" LANGUAGE=fr \
    faketime '+398 days' bash "$tmp/$top/checks/distcheck.sh" --tree "$tmp/$top" "$build" ||
    fail "the unpacked tarball's build, as its own script checks it, failed"
echo "distcheck: ${tarball##*/} builds and passes its tests from a read-only tree, and is no tree to make one of"
