#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's commands as they stand there, in the tree and under
# umask 027: the test command; the build-and-run command, whose output must
# end in the exact table, from a release build; the manual page of the
# build; the install into /usr/local and its removal, which must leave
# nothing behind; the tests of the programs installed under /usr; and the
# recipe that builds from the tarball, which must leave the checkout as it
# was, and in whose tree, inside the checkout, dist must refuse to make a
# tarball. Each is the code block below a line <!-- command: NAME --> of the
# README. The install, its removal and the installed tests run as root in
# mount namespaces of their own, where /usr/local is an empty folder and
# the install lies over /usr, so that the machine's own stay as they were.
# usage: readme.sh
set -euo pipefail
label=readme
# shellcheck source=../tests/lib.sh
. "${0%/*}/../tests/lib.sh"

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

# readme NAME [COMMAND...]: runs the README's command NAME as a user would
# type it, by COMMAND if given (bash -c TEXT).
readme() {
	local name=$1 text
	text=$(readme_command "$name")
	shift
	printf '$ %s\n' "$text"
	if [ $# -eq 0 ]; then
		eval "$text"
	else
		"$@" bash -euo pipefail -c "$text"
	fi
}

readme test

# The build's own messages come first; the table must end the output.
readme run | tail -n "$(wc -l <tests/celsgrid.out)" >"$tmp/run.out"
cmp "$tmp/run.out" tests/celsgrid.out || fail "the build-and-run command printed another table"
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' build/CMakeCache.txt ||
    fail "the default build is not a release build"

readme manual >"$tmp/manual"
facts build
# shellcheck disable=SC2154 # a fact of the build
grep -qF "tempgrid $tempgrid_version " "$tmp/manual" ||
    fail "the manual page of the build does not show the version $tempgrid_version: $(tail -n 1 "$tmp/manual")"

if [ "$(id -u)" -eq 0 ]; then
	# What the install put in place, the removal takes away again.
	# shellcheck disable=SC2016 # for the bash in the namespace to expand
	isolated empty:/usr/local -- bash -euo pipefail -c '
		printf "$ %s\n" "$1"
		eval "$1"
		/usr/local/bin/celsgrid | cmp - tests/celsgrid.out
		printf "$ %s\n" "$2"
		eval "$2"
		left=$(find /usr/local ! -type d)
		[ -z "$left" ] || { echo "readme: the removal left $left" >&2; exit 1; }
	' readme "$(readme_command install)" "$(readme_command uninstall)" ||
	    fail "the install and its removal did not work as written"

	quietly env DESTDIR="$tmp/stage" cmake --install build --prefix /usr
	readme installed-tests isolated "usr:$tmp/stage" --
else
	reason="root, to run them in mount namespaces of their own"
	[ "${TEMPGRID_STRICT:-}" != 1 ] || fail "the install, its removal and the installed tests need $reason"
	echo "readme: not run: the install, its removal and the installed tests, which need $reason"
fi

git status --porcelain >"$tmp/before"
readme tarball
git status --porcelain | diff "$tmp/before" - || fail "the tarball recipe left files in the checkout"
# The unpacked tarball is inside this checkout, which dist must not take
# for its own.
! cmake --build build/tempgrid-build --target dist >"$tmp/dist.log" 2>&1 ||
    fail "dist made a tarball of the unpacked tarball, from the checkout around it"
grep -q 'is not the top of a git checkout of its own' "$tmp/dist.log" ||
    fail "dist did not say why it failed: $(cat "$tmp/dist.log")"
! compgen -G 'build/tempgrid-build/dist/*.tar.gz' >/dev/null || fail "dist left a tarball"
echo "readme: its commands work as written"
