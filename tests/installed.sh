#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the table cases against the programs installed under PREFIX, as a
# distribution's tests of its installed package do: from the source tree,
# with no compiler and no build. Each program that has its table in tests/
# is to be PREFIX/bin/NAME. The checks that depend on how the programs were
# built skip, saying so. Every case runs, within its time limit, and each
# failing one is shown whole; the status is 1 if any failed, 77 if every one
# was skipped.
# usage: tests/installed.sh [PREFIX]   (default /usr)
set -u
label=installed
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

prefix=${1:-/usr}
mapfile -t progs < <(programs)
present=()
for prog in "${progs[@]}"; do
	[ ! -e "$prefix/bin/$prog" ] || present+=("$prog")
done
[ ${#present[@]} -gt 0 ] ||
    fail "$prefix/bin holds none of ${progs[*]}: install them there first, or name the prefix that they are installed under: tests/installed.sh PREFIX"

export TEMPGRID_SKIPPED=$tmp/skipped
mapfile -t cases < <(bash "$tests_dir/table-test.sh" --list)
passed=0 skipped=0 failures=()
for prog in "${progs[@]}"; do
	for case in "${cases[@]}"; do
		bash "$tests_dir/table-test.sh" "$case" "$prefix/bin/$prog" >"$out" 2>&1
		case $? in
		0) passed=$((passed + 1)) result=passed ;;
		77) skipped=$((skipped + 1)) result=skipped ;;
		*) failures+=("$prog.$case") result=FAILED ;;
		esac
		printf '%-32s %s\n' "$prog.$case" "$result"
		if [ "$result" = FAILED ]; then
			sed 's/^/    /' "$out"
		else
			sed -n 's/^not checked: /    not checked: /p' "$out"
		fi
	done
done
echo "$prefix/bin: $passed passed, $skipped skipped, ${#failures[@]} failed"
bash "$tests_dir/skipped.sh" "$TEMPGRID_SKIPPED"
[ ${#failures[@]} -eq 0 ] || fail "failed: ${failures[*]}"
[ "$passed" -gt 0 ] || exit 77
