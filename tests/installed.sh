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
# Each case's scratch folder is made in this script's, which goes with it,
# whatever a case that its time limit or a Ctrl-C ended had no time to
# remove.
export TMPDIR=$tmp/cases
mkdir "$TMPDIR"
listed=$(bash "$tests_dir/table-test.sh" --list) || harness_failure "tests/table-test.sh lists no cases: $listed"
mapfile -t cases <<<"$listed"
limit=$(bash "$tests_dir/table-test.sh" --time-limit) ||
    harness_failure "tests/table-test.sh gives no time limit: $limit"

# run_case CASE PROG: the case, within its time limit, in a process group
# of its own, which ends with it: at the limit timeout sends SIGTERM to the
# group, and end_group then SIGKILL to what ignored it. A Ctrl-C, or a
# SIGTERM, of this script ends the case's group at once, and the script.
run_case() {
	timeout "$limit" bash "$tests_dir/table-test.sh" "$1" "$2" >"$out" 2>&1 &
	group=$!
	wait "$group"
	status=$?
	end_group
	[ "$status" -ne 124 ] || echo "took longer than its $limit seconds" >>"$out"
}

# end_group: the case's process group ends, given a second to clean up
# after SIGTERM before SIGKILL.
end_group() {
	local _
	[ -n "$group" ] || return 0
	kill -TERM -- "-$group" 2>/dev/null || return 0
	for _ in {1..10}; do
		sleep 0.1
		kill -0 -- "-$group" 2>/dev/null || return 0
	done
	kill -KILL -- "-$group" 2>/dev/null
	return 0
}
group=
trap 'end_group; exit 130' INT
trap 'end_group; exit 143' TERM

passed=0 skipped=0 failures=()
for prog in "${progs[@]}"; do
	for case in "${cases[@]}"; do
		run_case "$case" "$prefix/bin/$prog"
		case $status in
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
