#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a run of each program costs, beside an empty main linked the same way
# (the floor of start-up and exit) and, where bench/PROGRAM.awk is, an awk
# program that prints the same table. Instructions come from callgrind,
# which counts rather than times and so gives the same figure on a busy
# machine. It reports, and fails only where the awk peer prints other bytes
# than the table and TEMPGRID_STRICT=1, as in CI, asks that nothing skip.
# usage: bench.sh EMPTY [PROGRAM TABLE BUDGET]...   (BUDGET may be -)
set -u
label=bench
# shellcheck source=../tests/lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/../tests/lib.sh" || exit 99
# bash's clock and awk write numbers in the locale's form; the figures and
# the awk peer's table need a full stop.
export LC_ALL=C

empty=$1
shift
runs=${BENCH_RUNS:-2000}

have() { type -P "$1" >/dev/null; }

instructions() {
	have valgrind || { echo n/a; return; }
	valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" \
	    2>&1 >/dev/null | sed -n 's/.*Collected : *//p'
}

# Microseconds of wall time per run, over $runs runs.
wall() {
	local i start=${EPOCHREALTIME/./}
	for ((i = 0; i < runs; i++)); do
		"$@" >/dev/null
	done
	echo "$(((${EPOCHREALTIME/./} - start) / runs))"
}

writes() {
	have strace || { echo n/a; return; }
	strace -qq -e trace=write -o "$tmp/trace" "$@" >"$tmp/out"
	grep -c '^write(' "$tmp/trace"
}

# beyond A B: A-B, or n/a.
beyond() {
	[[ $1 =~ ^[0-9]+$ && $2 =~ ^[0-9]+$ ]] || { echo n/a; return; }
	echo $(($1 - $2))
}

# ratio A B: A/B to two decimals, or n/a.
ratio() {
	[[ $1 =~ ^[0-9]+$ && $2 =~ ^[1-9][0-9]*$ ]] || { echo n/a; return; }
	awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

print_line() { printf '%-22s %12s %12s %8s %9s %7s\n' "$@"; }

# measure NAME BUDGET COMMAND...: a row of the table for COMMAND; sets
# $ir, $ir_beyond and $time.
measure() {
	local name=$1 budget=$2
	shift 2
	ir=$(instructions "$@")
	ir_beyond=$(beyond "$ir" "$floor")
	time=$(wall "$@")
	print_line "$name" "$ir" "$ir_beyond" "$budget" "$time" "$(writes "$@")"
}

mismatched=()
floor=$(instructions "$empty")
echo "Each figure is for one run; wall time is the mean of $runs runs."
echo "awk is $(readlink -f "$(command -v awk)")."
echo
print_line command instructions "beyond floor" budget "wall (us)" writes
print_line "empty main" "$floor" - - "$(wall "$empty")" "$(writes "$empty")"

while [ $# -ge 3 ]; do
	prog=$1 table=$2 budget=$3 name=${1##*/}
	shift 3
	measure "$name" "$budget" "$prog"
	own=("$ir" "$ir_beyond" "$time")
	summary="  $name"
	peer=$source_dir/bench/$name.awk
	if [ -f "$peer" ]; then
		if ! awk -f "$peer" >"$tmp/peer.out" || ! cmp -s "$tmp/peer.out" "$table"; then
			echo "note: the awk peer of $name prints other bytes"
			[ "${TEMPGRID_STRICT:-}" != 1 ] || mismatched+=("$name")
		fi
		measure "awk, same table" - awk -f "$peer"
		summary+=" against awk: instructions $(ratio "${own[0]}" "$ir"),"
		summary+=" beyond floor $(ratio "${own[1]}" "$ir_beyond"),"
		summary+=" wall $(ratio "${own[2]}" "$time");"
	fi
	echo "$summary beyond floor against budget $(ratio "${own[1]}" "$budget")"
done
[ ${#mismatched[@]} -eq 0 ] ||
    fail "the awk peers of ${mismatched[*]} print other bytes than their tables"
