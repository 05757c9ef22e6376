#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's commands as they stand there, in its order, in the tree
# and under umask 027: the test command; the build-and-run command, whose
# output must end in the exact table, from a release build; the manual page
# of the build; the install into /usr/local, the tests of the programs
# installed there, and the removal, which must leave no file behind; and
# the recipe that builds from the tarball, which must leave the checkout as
# it was and take no file that git does not track, and in whose tree,
# inside the checkout, dist must refuse to make a tarball. Each is the code
# block below a line <!-- command: NAME --> of the README. The install, its
# tests and its removal run as root in a mount namespace of their own,
# where /usr/local is an empty folder, so that the machine's own stays as
# it was.
# usage: readme.sh
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -euo pipefail
label=readme
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

cd "$source_dir"
umask 027

# readme_command NAME: the lines of the code block below the marker.
readme_command() {
	local text
	text=$(awk -v marker="<!-- command: $1 -->" '
		$0 == marker { found = 1; next }
		found && /^```/ { if (inside) exit; inside = 1; next }
		inside { print }' README.md)
	[ -n "$text" ] || fail "README.md has no $1 command"
	printf '%s\n' "$text"
}

# readme NAME: runs the README's command NAME as a user would type it.
readme() {
	local text
	text=$(readme_command "$1")
	printf '$ %s\n' "$text"
	eval "$text"
}

readme test

# The build's own messages come first; the table must end the output.
readme run | tail -n "$(wc -l <tests/celsgrid.out)" >"$tmp/run.out"
cmp "$tmp/run.out" tests/celsgrid.out || fail "the build-and-run command printed another table"
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' build/CMakeCache.txt ||
    fail "the default build is not a release build"

readme manual >"$tmp/manual"
facts build
[[ " $(tail -n 1 "$tmp/manual" | tr -s ' ') " == *" tempgrid $tempgrid_version "* ]] ||
    fail "the footer of the build's manual page does not name the version $tempgrid_version: $(tail -n 1 "$tmp/manual")"

if [ "$(id -u)" -eq 0 ]; then
	# What the install put in place, the removal takes away again, but
	# for the folders that it made, as the README says.
	# shellcheck disable=SC2016 # for the bash in the namespace to expand
	isolated empty:/usr/local -- bash -euo pipefail -c '
		for command; do
			printf "$ %s\n" "$command"
			eval "$command"
		done
		left=$(find /usr/local ! -type d)
		[ -z "$left" ] || { echo "readme: the removal left $left" >&2; exit 1; }
	' readme "$(readme_command install)" "$(readme_command installed-tests)" \
	    "$(readme_command uninstall)" ||
	    fail "the install, its tests and its removal did not work as written"
else
	reason="root, to run them in a mount namespace of its own"
	[ "${TEMPGRID_STRICT:-}" != 1 ] || fail "the install, its tests and its removal need $reason"
	echo "readme: not run: the install, its tests and its removal, which need $reason"
fi

# A file that git does not track is no part of the tarball.
git status --porcelain >"$tmp/before"
untracked=$source_dir/untracked-by-the-readme-check
trap 'rm -f "$untracked"; chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
echo "not for the tarball" >"$untracked"
readme tarball
rm -f "$untracked"
git status --porcelain | diff "$tmp/before" - || fail "the tarball recipe left files in the checkout"
tar -tzf build/dist/*.tar.gz | grep -F "${untracked##*/}" &&
    fail "the tarball took a file that git does not track"
# The unpacked tarball is inside this checkout, which dist must not take
# for its own.
expect_dist_refused build/tempgrid-build "is not the top of a git checkout of its own"
echo "readme: its commands work as written"
