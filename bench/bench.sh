#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a run of each program costs, beside an empty main linked the same way
# (the floor of start-up and exit) and an awk one-liner that prints the same
# table. Instructions come from callgrind, which counts rather than times and
# so gives the same figure on a busy machine. It reports; it never fails.
# usage: bench.sh EMPTY CELSGRID CELSGRID-TABLE FAHRGRID FAHRGRID-TABLE
set -u
# bash's clock and awk write numbers in the locale's form; the figures and
# the awk peer's table need a full stop.
export LC_ALL=C

empty=$1
runs=${BENCH_RUNS:-2000}
tmp=$(mktemp -d) || exit 0
trap 'rm -rf "$tmp"' EXIT

declare -A awk_program=(
	[celsgrid]='BEGIN {
		print "Temperature conversion table, C->F, 5-degree^C steps. "
		printf "%6s\t%6s\n", "Temp C", "Temp F"
		for (c = -100; c <= 200; c += 5)
			printf "%6.0f\t%6.1f\n", c, c * 9 / 5 + 32
	}'
	[fahrgrid]='BEGIN {
		print "Temperature conversion table with 20-degree^f steps. "
		printf "%4s\t%6s\n", "DegF", "DegC"
		for (f = 0; f <= 300; f += 20)
			printf "%4.0f\t%6.1f\n", f, (f - 32) * 5 / 9
	}'
)
declare -A budget=([celsgrid]=232000 [fahrgrid]=67000)

have() { command -v "$1" >/dev/null; }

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

row() { printf '%-22s %12s %12s %8s %9s %7s\n' "$@"; }

floor=$(instructions "$empty")
echo "Each figure is for one run; wall time is the mean of $runs runs."
echo "awk is $(readlink -f "$(command -v awk)")."
echo
row command instructions "beyond floor" budget "wall (us)" writes
row "empty main" "$floor" - - "$(wall "$empty")" "$(writes "$empty")"

shift
while [ $# -ge 2 ]; do
	prog=$1 table=$2 name=${1##*/}
	shift 2
	peer=(awk "${awk_program[$name]}")
	"${peer[@]}" | cmp -s - "$table" || echo "note: the awk peer of $name prints other bytes"

	own=$(instructions "$prog")
	peer_ir=$(instructions "${peer[@]}")
	own_wall=$(wall "$prog")
	peer_wall=$(wall "${peer[@]}")
	own_beyond=$(beyond "$own" "$floor")
	peer_beyond=$(beyond "$peer_ir" "$floor")

	row "$name" "$own" "$own_beyond" "${budget[$name]}" "$own_wall" "$(writes "$prog")"
	row "awk, same table" "$peer_ir" "$peer_beyond" - "$peer_wall" "$(writes "${peer[@]}")"
	echo "  $name against awk: instructions $(ratio "$own" "$peer_ir")," \
	    "beyond floor $(ratio "$own_beyond" "$peer_beyond")," \
	    "wall $(ratio "$own_wall" "$peer_wall");" \
	    "beyond floor against budget $(ratio "$own_beyond" "${budget[$name]}")"
done
exit 0
