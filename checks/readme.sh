#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's commands as they stand there, in its order, as a user
# who owns a clone of the checkout, under umask 027, and those that it
# gives as root as root there: the test command; the build-and-run
# command, whose output must end in the exact table, from a release build;
# the manual page of the build; the install into /usr/local, the tests of
# the programs installed there, and the removal, which must leave no file
# behind; the recipe that builds from the tarball, which must leave the
# checkout as it was and take no file that git does not track, and in
# whose tree, inside the checkout, dist must refuse to make a tarball; and
# the Debian package, made by the user and installed by root, which must
# be the one of this build. Each is the code block below a line
# <!-- command: NAME --> of the README, or <!-- command: NAME as root -->.
# Every command runs twice, with a commit in between, as a user runs them
# again; what root ran must leave nothing in the clone that the user
# cannot write. Root's commands run in a mount namespace of their own,
# where /usr/local is an empty folder and what dpkg writes goes to a layer
# of its own, so that the machine stays as it was.
# usage: readme.sh   (as root, which the user and root's commands need)
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -euo pipefail
label=readme
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

need_root "to run the README's commands as a user who owns the clone, and those of root's as root"
chmod 755 "$tmp"
clone=$tmp/clone
git clone -q "$source_dir" "$clone"
mkdir "$tmp/home"
chown -R nobody: "$clone" "$tmp/home"
as_nobody "$tmp/home"
cd "$clone"

# readme_command NAME: the lines of the code block below the marker, in
# whichever document has it, for the user, or, with NAME "... as root",
# for root. Each NAME taken goes to $tmp/taken.
readme_command() {
	local text
	text=$(awk -v marker="<!-- command: $1 -->" '
		$0 == marker { found = 1; next }
		found && /^```/ { if (inside) exit; inside = 1; next }
		inside { print }' "${documents[@]}")
	[ -n "$text" ] || fail "no document (${documents[*]}) has the command $1"
	echo "$1" >>"$tmp/taken"
	printf '%s\n' "$text"
}

# readme NAME: runs the README's command NAME as the user would type it.
readme() {
	local text
	text=$(readme_command "$1")
	printf '$ %s\n' "$text"
	"${nobody[@]}" ${BENCH_RUNS:+BENCH_RUNS=$BENCH_RUNS} bash -euo pipefail -c "umask 027 && $text"
}

# as_root COMMAND...: runs the README's root commands, in their order, as
# root in the clone, in a namespace of their own, then the check that
# follows them, COMMAND.
as_root() {
	local names=()
	while [ "$1" != -- ]; do
		names+=("$(readme_command "$1 as root")")
		shift
	done
	shift
	# shellcheck disable=SC2016 # for the bash in the namespace to expand
	isolated over:/usr over:/var over:/etc empty:/usr/local -- bash -euo pipefail -c '
		while [ "$1" != -- ]; do
			printf "$ %s\n" "$1"
			eval "$1"
			shift
		done
		shift
		"$@"' readme "${names[@]}" -- "$@" ||
	    fail "the README's commands as root did not work as written"
}

# pass: every command of the README, in its order.
pass() {
	readme test
	# A Ctrl-C of the tests, as the user runs them.
	expect_interruptible "$clone/" "${nobody[@]}" ctest --test-dir build -j 2

	# The build's own messages come first; the table must end the output.
	readme run | tail -n "$(wc -l <tests/celsgrid.out)" >"$tmp/run.out"
	cmp "$tmp/run.out" tests/celsgrid.out || fail "the build-and-run command printed another table"
	grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' build/CMakeCache.txt ||
	    fail "the default build is not a release build"

	readme manual >"$tmp/manual"
	facts build
	[[ " $(tail -n 1 "$tmp/manual" | tr -s ' ') " == *" tempgrid $tempgrid_version "* ]] ||
	    fail "the footer of the build's manual page does not name the version $tempgrid_version: $(tail -n 1 "$tmp/manual")"

	# What the install put in place, the removal takes away again, but
	# for the folders that it made, as the README says. The installed
	# tests are the user's to run.
	# shellcheck disable=SC2016 # for the bash started to expand
	as_root install -- "${nobody[@]}" bash -euo pipefail -c "$(readme_command installed-tests)"
	# shellcheck disable=SC2016 # for the bash started to expand
	as_root install uninstall -- bash -c '
		left=$(find /usr/local ! -type d)
		[ -z "$left" ] || { echo "readme: the removal left $left" >&2; exit 1; }'

	# A file that git does not track is no part of the tarball.
	"${nobody[@]}" git status --porcelain >"$tmp/before"
	untracked=$clone/untracked-by-the-readme-check
	echo "not for the tarball" >"$untracked"
	readme tarball
	rm -f "$untracked"
	"${nobody[@]}" git status --porcelain | diff "$tmp/before" - || fail "the tarball recipe left files in the checkout"
	! tar -tzf build/dist/*.tar.gz | grep -F "${untracked##*/}" ||
	    fail "the tarball took a file that git does not track"
	# The unpacked tarball is inside this checkout, which dist must not
	# take for its own.
	require_dist_refused build/dist/build "is not the top of a git checkout of its own" "${nobody[@]}"

	# The package that root installs is the one that cpack just made.
	readme deb
	# shellcheck disable=SC2016 # dpkg-query's own field
	as_root deb-install -- dpkg-query -W -f '${Version}\n' "$tempgrid_name" >"$tmp/installed"
	echo "-- dpkg installed $tempgrid_name $(tail -n 1 "$tmp/installed")"
	expect_equal "the version of the package that the README installs" "$(tail -n 1 "$tmp/installed")" \
	    "$tempgrid_version"

	# A cross build, whose programs are for the toolchain's machine.
	readme cross-build
	readelf -h build-arm64/celsgrid/celsgrid | grep -q 'Machine: *AArch64' ||
	    fail "the cross build made no program for arm64: $(readelf -h build-arm64/celsgrid/celsgrid 2>&1)"

	# The benchmark, at fewer runs than a user would make.
	BENCH_RUNS=20 readme benchmark

	# The maintainer and home page of a packager's own, which the build
	# then names, last, as they stay in the build's cache.
	readme maintainer
	facts build
	expect_equal "the maintainer that the README names" "$tempgrid_maintainer" \
	    "Your Name <you@example.net>"
	expect_equal "the home page that the README names" "$tempgrid_homepage" \
	    "https://example.net/tempgrid"

	local roots
	roots=$(find "$clone" ! -user nobody)
	[ -z "$roots" ] || fail "root's commands left files in the clone that the user cannot write: $roots"
}

pass
"${nobody[@]}" git -c user.name=readme -c user.email=readme@example.org commit -q --allow-empty \
    -m "A commit between two runs of the README's commands"
echo "-- again, after a commit"
pass
# Every command that the documents mark has been run.
expect_equal "the documents' commands that were run" "$(sort -u "$tmp/taken" | tr '\n' ,)" \
    "$(sed -n 's/^<!-- command: \(.*\) -->$/\1/p' "${documents[@]}" | sort -u | tr '\n' ,)"
[ "$failed" -eq 0 ] || exit 1
echo "readme: its commands work as written, twice"
