#!/usr/bin/env bash
# Runs one case against a table program the way a user would run it.
# usage: table-test.sh CASE PROGRAM EXPECTED-OUTPUT
set -u

case_name=$1 prog=$2 expected=$3
name=${prog##*/}
label="$name $case_name"
. "${0%/*}/lib.sh"

expect_write_error() {
	local reason=$1
	[ "$status" -eq 1 ] || fail "$reason: exit status $status, expected 1"
	local want="$name: write error: $reason"
	[ "$(cat "$err")" = "$want" ] && [ "$(wc -l <"$err")" -eq 1 ] ||
	    fail "$reason: stderr is '$(cat "$err")', expected '$want'"
}

# fd 3 becomes the write end of a pipe whose reader is already gone.
open_broken_pipe() {
	mkfifo "$tmp/fifo" || fail "mkfifo"
	exec 4<>"$tmp/fifo" 3>"$tmp/fifo" 4<&-
}

case $case_name in
table)
	run "$prog"
	expect_table "plain run" "$expected"
	"$prog" 2>"$err" | cat >"$out"
	status=${PIPESTATUS[0]}
	expect_table "into a pipe" "$expected"
	;;
arguments)
	for args in "-h" "--help --version" "-- - ''" "$(printf 'x%.0s' {1..5000})"; do
		eval "run \"\$prog\" $args"
		expect_table "arguments ${args:0:20}" "$expected"
	done
	run env -i "$prog"
	expect_table "empty environment" "$expected"
	;;
comma-locale)
	need localedef
	localedef -i de_DE -f UTF-8 "$tmp/de_DE.UTF-8" >/dev/null 2>&1
	comma=(env LOCPATH="$tmp" LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8)
	# The case proves nothing unless the locale really writes commas.
	[ "$("${comma[@]}" locale decimal_point)" = "," ] ||
	    fail "could not make a comma locale"
	run "${comma[@]}" "$prog"
	expect_table "in a comma locale" "$expected"
	;;
full-device)
	"$prog" >/dev/full 2>"$err"
	status=$?
	expect_write_error "No space left on device"
	;;
closed-stdout)
	"$prog" >&- 2>"$err"
	status=$?
	expect_write_error "Bad file descriptor"
	;;
broken-pipe)
	open_broken_pipe
	env --ignore-signal=PIPE "$prog" >&3 2>"$err"
	status=$?
	expect_write_error "Broken pipe"
	;;
default-sigpipe)
	# With SIGPIPE at its default a reader that stops early ends the
	# program quietly, as it does any filter.
	open_broken_pipe
	env --default-signal=PIPE "$prog" >&3 2>"$err"
	status=$?
	[ "$status" -eq $((128 + 13)) ] || fail "exit status $status, expected death by SIGPIPE"
	[ ! -s "$err" ] || fail "wrote to stderr: $(cat "$err")"
	;;
one-write)
	need strace
	size=$(wc -c <"$expected")
	for sink in file pipe; do
		if [ $sink = file ]; then
			strace -qq -e trace=write -o "$tmp/trace" "$prog" >"$out"
		else
			strace -qq -e trace=write -o "$tmp/trace" "$prog" | cat >"$out"
		fi
		writes=$(grep -c '^write(1,' "$tmp/trace")
		[ "$writes" -eq 1 ] && grep -q "^write(1, .*, $size) *= $size\$" "$tmp/trace" ||
		    fail "to a $sink: expected one write of $size bytes, got:
$(cat "$tmp/trace")"
	done
	;;
executable)
	need readelf
	readelf -h "$prog" | grep -q 'Type: *DYN' || fail "not position independent"
	readelf -d "$prog" | grep -q 'Flags:.*PIE' || fail "no PIE flag"
	needed=$(readelf -d "$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
	[ "$needed" = "libc.so.6 " ] || fail "needs shared libraries: $needed"
	;;
hardening)
	need readelf
	readelf -lW "$prog" | grep -q '^ *GNU_RELRO ' || fail "no RELRO segment"
	readelf -d "$prog" | grep -q 'BIND_NOW\|Flags:.* NOW' || fail "not bound at start"
	readelf -lW "$prog" | grep -q '^ *GNU_STACK .* RW  ' || fail "the stack is executable"
	if [ "${TEMPGRID_FORTIFIED:-0}" = 1 ]; then
		readelf --dyn-syms -W "$prog" | grep -q ' __printf_chk' ||
		    fail "printf is not fortified"
	fi
	;;
memcheck)
	need valgrind
	memcheck=(valgrind -q --error-exitcode=99 --leak-check=full
	    --errors-for-leak-kinds=all)
	run "${memcheck[@]}" "$prog"
	expect_table "under memcheck" "$expected"
	"${memcheck[@]}" "$prog" >/dev/full 2>"$err"
	status=$?
	expect_write_error "No space left on device"
	;;
*)
	fail "no such case"
	;;
esac
