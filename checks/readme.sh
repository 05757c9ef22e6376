#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's commands as they stand there, in the tree and under
# umask 027: the test command; the build-and-run command, whose output must
# end in the exact table, from a release build; and the recipe that builds
# from the tarball, which must leave the checkout as it was. Each is the
# code block below a line <!-- command: NAME --> of the README.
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

# readme NAME: runs the README's command NAME, as a user would type it.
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

git status --porcelain >"$tmp/before"
readme tarball
git status --porcelain | diff "$tmp/before" - || fail "the tarball recipe left files in the checkout"
echo "readme: its commands work as written"
