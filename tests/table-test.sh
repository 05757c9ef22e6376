#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one case against a table program the way a user would run it.
# usage: table-test.sh CASE EXPECTED-OUTPUT [EMULATOR...] PROGRAM
# An emulator, such as qemu-user for a cross build, runs the program.
set -u

case_name=$1 expected=$2
shift 2
cmd=("$@") prog=${!#} emulated=$(($# > 1))
name=${prog##*/}
label="$name $case_name"
. "${0%/*}/lib.sh"
rows=$(wc -l <"$expected")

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

# inject SINK NTH ERRNO CLOSE-ERRNO: runs the program with its NTH write
# failing with ERRNO (unless NTH is none) and the close of standard output
# failing with CLOSE-ERRNO (unless it is -). SINK is a file, which gets
# the table in one write, or a terminal, where standard output is
# line-buffered and each line is a write of its own.
inject() {
	local sink=$1 nth=$2 errno=$3 close_errno=$4
	local tracer=(strace -qq -o /dev/null -e trace=write,close)
	[ "$nth" = none ] ||
	    tracer+=(-e inject=write:error="$errno":when="$nth")
	[ "$close_errno" = - ] ||
	    tracer+=(-e inject=close:error="$close_errno":when="$close_nth")
	if [ "$sink" = tty ]; then
		SHELL=$BASH script -qec "stty -onlcr &&
		    exec $(printf '%q ' "${tracer[@]}" "${cmd[@]}") 2>$(printf %q "$err")" \
		    /dev/null </dev/null >"$out"
	else
		"${tracer[@]}" "${cmd[@]}" >"$out" 2>"$err"
	fi
	status=$?
}

case $case_name in
table)
	run "${cmd[@]}"
	expect_table "plain run" "$expected"
	"${cmd[@]}" 2>"$err" | cat >"$out"
	status=${PIPESTATUS[0]}
	expect_table "into a pipe" "$expected"
	;;
arguments)
	for args in "-h" "--help --version" "-- - ''" "$(printf 'x%.0s' {1..5000})"; do
		eval "run \"\${cmd[@]}\" $args"
		expect_table "arguments ${args:0:20}" "$expected"
	done
	run env -i "${cmd[@]}"
	expect_table "empty environment" "$expected"
	;;
comma-locale)
	need localedef locale
	localedef -i de_DE -f UTF-8 "$tmp/de_DE.UTF-8" >"$tmp/log" 2>&1
	comma=(env LOCPATH="$tmp" LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8)
	# The case proves nothing unless the locale really writes commas, and
	# a minimal build root has localedef without the sources it compiles.
	if [ "$("${comma[@]}" locale decimal_point 2>/dev/null)" != "," ]; then
		for source in locales/de_DE charmaps/UTF-8; do
			compgen -G "/usr/share/i18n/$source*" >/dev/null ||
			    missing "the locale source /usr/share/i18n/$source (Debian's locales)"
		done
		fail "could not make a comma locale: $(cat "$tmp/log")"
	fi
	# A compiled locale is in the byte order of the machine that reads it.
	if [ "$emulated" -eq 1 ]; then
		mkdir "$tmp/target"
		order=--little-endian
		[ "${TEMPGRID_BYTE_ORDER:-}" != BIG_ENDIAN ] || order=--big-endian
		localedef $order -i de_DE -f UTF-8 "$tmp/target/de_DE.UTF-8" >/dev/null 2>&1
		comma[1]=LOCPATH=$tmp/target
	fi
	run "${comma[@]}" "${cmd[@]}"
	expect_table "in a comma locale" "$expected"
	;;
full-device)
	"${cmd[@]}" >/dev/full 2>"$err"
	status=$?
	expect_write_error "No space left on device"
	;;
closed-stdout)
	"${cmd[@]}" >&- 2>"$err"
	status=$?
	expect_write_error "Bad file descriptor"
	;;
broken-pipe)
	open_broken_pipe
	env --ignore-signal=PIPE "${cmd[@]}" >&3 2>"$err"
	status=$?
	expect_write_error "Broken pipe"
	;;
default-sigpipe)
	# With SIGPIPE at its default a reader that stops early ends the
	# program quietly, as it does any filter.
	open_broken_pipe
	env --default-signal=PIPE "${cmd[@]}" >&3 2>"$err"
	status=$?
	[ "$status" -eq $((128 + 13)) ] || fail "exit status $status, expected death by SIGPIPE"
	[ ! -s "$err" ] || fail "wrote to stderr: $(cat "$err")"
	;;
injected-faults)
	need strace script stty
	# A dry run finds which close is the one of standard output.
	strace -qq -e trace=close -o "$tmp/closes" "${cmd[@]}" >"$out"
	close_nth=$(grep -n '^close(1)' "$tmp/closes" | cut -d: -f1)
	[ -n "$close_nth" ] || fail "standard output is never closed"
	# sink, the write that fails and its errno, the errno of closing
	# standard output, and the reason expected, or - for the whole table
	while read -r sink nth errno close_errno reason; do
		inject "$sink" "$nth" "$errno" "$close_errno"
		if [ "$reason" = - ]; then
			expect_table "$sink, $errno on write $nth" "$expected"
		else
			expect_write_error "$reason"
		fi
	done <<-EOF
		tty  1             EIO     -       Input/output error
		tty  $((rows / 2)) EIO     -       Input/output error
		tty  $rows         EIO     -       Input/output error
		tty  $((rows + 1)) EIO     -       -
		file 1             ENOSPC  -       No space left on device
		file 1             EIO     -       Input/output error
		file 1             EDQUOT  -       Disk quota exceeded
		file 1             EIO     EDQUOT  Input/output error
		file none          -       EDQUOT  Disk quota exceeded
		file 2             EIO     -       -
	EOF
	;;
file-size-limit)
	# The limit holds for the program alone, so that a pipe takes what
	# it writes to stderr.
	limited() {
		bash -c 'ulimit -c 0 -f 0 && exec "$@"' limited "$@" 2>&1 >"$out" |
		    cat >"$err"
		status=${PIPESTATUS[0]}
	}
	limited env --ignore-signal=XFSZ "${cmd[@]}"
	expect_write_error "File too large"
	# At its default the signal ends the program, as it does any.
	limited env --default-signal=XFSZ "${cmd[@]}"
	[ "$status" -eq $((128 + 25)) ] || fail "exit status $status, expected death by SIGXFSZ"
	;;
one-write)
	need strace
	size=$(wc -c <"$expected")
	for sink in file pipe; do
		if [ $sink = file ]; then
			strace -qq -e trace=write -o "$tmp/trace" "${cmd[@]}" >"$out"
		else
			strace -qq -e trace=write -o "$tmp/trace" "${cmd[@]}" | cat >"$out"
		fi
		writes=$(grep -c '^write(1,' "$tmp/trace")
		[ "$writes" -eq 1 ] && grep -q "^write(1, .*, $size) *= $size\$" "$tmp/trace" ||
		    fail "to a $sink: expected one write of $size bytes, got:
$(cat "$tmp/trace")"
	done
	;;
no-input)
	need strace
	printf 'input\n' | strace -qq -e trace=%desc -o "$tmp/trace" "${cmd[@]}" >"$out"
	! grep -E '^[a-z0-9_]+\(0[,)]' "$tmp/trace" || fail "used standard input"
	;;
executable)
	need readelf
	readelf -h "$prog" | grep -q 'Type: *DYN' || fail "not position independent"
	readelf -d "$prog" | grep -q 'Flags:.*PIE' || fail "no PIE flag"
	needed=$(readelf -d "$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
	[ "$needed" = "libc.so.6 " ] || fail "needs shared libraries: $needed"
	! readelf -SW "$prog" | grep -q ' \.comment ' || fail "has a .comment section"
	;;
hardening)
	need readelf
	readelf -lW "$prog" | grep -q '^ *GNU_RELRO ' || fail "no RELRO segment"
	readelf -d "$prog" | grep -q 'BIND_NOW\|Flags:.* NOW' || fail "not bound at start"
	readelf -lW "$prog" | grep -q '^ *GNU_STACK .* RW  ' || fail "the stack is executable"
	# The probe is built as the programs are: where its printf is
	# fortified, so must theirs be.
	if fortified "${TEMPGRID_FORTIFY_PROBE:?}"; then
		fortified "$prog" || fail "printf is not fortified"
	fi
	;;
memcheck)
	need valgrind
	[ "$emulated" -eq 0 ] || skip "valgrind cannot run an emulated program"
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
