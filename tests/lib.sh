# SPDX-License-Identifier: MIT
# Shared by the test scripts: a scratch folder, failing, skipping, and
# running a program to compare what it printed with the table it must print.
# The sourcing script sets $label, which names the case in a failure.

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
out=$tmp/out err=$tmp/err

fail() {
	printf '%s: %s\n' "$label" "$*" >&2
	exit 1
}

# CTest reports the case as skipped, not passed.
skip() {
	echo "skipped: $*"
	exit 77
}

# Something the case needs is not on this machine: the case is skipped on
# a developer's machine but fails in CI, where a skip would pass unnoticed.
missing() {
	[ -z "${CI:-}" ] || fail "$* is needed and missing"
	skip "$* is missing"
}

need() {
	local tool
	for tool; do
		command -v "$tool" >/dev/null || missing "$tool"
	done
}

# fortified EXECUTABLE: its printf is glibc's checking one.
fortified() {
	readelf --dyn-syms -W "$1" | grep -q ' __printf_chk'
}

# Runs a command with stdout to $out and stderr to $err.
run() {
	"$@" >"$out" 2>"$err"
	status=$?
}

# expect_table WHAT EXPECTED: the last run printed exactly EXPECTED,
# silently and with status 0.
expect_table() {
	[ "$status" -eq 0 ] || fail "$1: exit status $status, expected 0"
	[ ! -s "$err" ] || fail "$1: wrote to stderr: $(cat "$err")"
	cmp -s "$2" "$out" || fail "$1: output differs:
$(diff "$2" "$out" | head -20)"
}
