#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one case against a table program the way a user would run it, or
# lists the cases, of which CMake makes one test for each program.
# usage: table-test.sh CASE EXPECTED-OUTPUT [EMULATOR...] PROGRAM
#        table-test.sh --list
# An emulator, such as qemu-user for a cross build, runs the program.
# TEMPGRID_BUILD_DIR is the build folder, whose facts say how the program
# was built.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -u
label=table-test
# shellcheck source=lib.sh
. "${0%/*}/lib.sh"

# Where standard output cannot take the table: where it goes, the signal
# that a failed write raises there and whether it is ignored, and what must
# follow: the reason that the program gives, or the signal that ends it.
write_errors="
full-device     /dev/full    -             No space left on device
closed-stdout   closed       -             Bad file descriptor
broken-pipe     broken-pipe  PIPE:ignore   Broken pipe
default-sigpipe broken-pipe  PIPE:default  SIGPIPE
file-size-limit size-limit   XFSZ:ignore   File too large
file-size-limit size-limit   XFSZ:default  SIGXFSZ
"

# The cases that are functions of their own.

case_table() {
	run "${cmd[@]}" >"$out"
	expect_table "plain run" "$expected"
	"${cmd[@]}" 2>"$err" | cat >"$out"
	status=${PIPESTATUS[0]}
	expect_table "into a pipe" "$expected"
}

case_arguments() {
	local args
	for args in "-h" "--help --version" "-- - ''" "$(printf 'x%.0s' {1..5000})"; do
		eval "run \"\${cmd[@]}\" $args >\"\$out\""
		expect_table "arguments ${args:0:20}" "$expected"
	done
	run env -i "${cmd[@]}" >"$out"
	expect_table "empty environment" "$expected"
}

case_comma_locale() {
	need localedef locale
	local source order comma=(env LOCPATH="$tmp" LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8)
	localedef -i de_DE -f UTF-8 "$tmp/de_DE.UTF-8" >"$tmp/log" 2>&1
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
		[ "${tempgrid_byte_order:-}" != BIG_ENDIAN ] || order=--big-endian
		localedef $order -i de_DE -f UTF-8 "$tmp/target/de_DE.UTF-8" >/dev/null 2>&1
		comma[1]=LOCPATH=$tmp/target
	fi
	run "${comma[@]}" "${cmd[@]}" >"$out"
	expect_table "in a comma locale" "$expected"
}

# inject SINK NTH ERRNO CLOSE-ERRNO: runs the program with its NTH write
# failing with ERRNO (unless NTH is none), and its close of standard output
# failing with CLOSE-ERRNO (unless it is -). strace counts and fails only
# the calls on the file that standard output is, and the trace of them
# shows that the faults were made there.
# SINK is a file, which gets the table in one write, or a terminal, where
# standard output is line-buffered and each line is a write of its own.
inject() {
	local sink=$1 nth=$2 errno=$3 close_errno=$4
	# shellcheck disable=SC2054 # strace's lists take commas
	local faults=(-e trace=write,close)
	[ "$nth" = none ] ||
	    faults+=(-e inject=write:error="$errno":when="$nth")
	[ "$close_errno" = - ] ||
	    faults+=(-e inject=close:error="$close_errno":when=1)
	local trace=$tmp/trace
	if [ "$sink" = tty ]; then
		SHELL=$BASH script -qec "stty -onlcr &&
		    exec strace -qq -o $(printf %q "$trace") -P \"\$(tty)\" \
		    $(printf '%q ' "${faults[@]}" "${cmd[@]}") 2>$(printf %q "$err")" \
		    /dev/null </dev/null >"$out"
		status=$?
	else
		# shellcheck disable=SC2094 # strace only names the file
		run strace -qq -o "$trace" -P "$(realpath -m "$out")" \
		    "${faults[@]}" "${cmd[@]}" >"$out"
	fi
	grep -q '^write(1,' "$trace" ||
	    fail "$sink: the trace shows no write to standard output: $(cat "$trace")"
	# Where the program closes standard output at all, that close fails.
	if [ "$close_errno" != - ] && grep '^close(1)' "$trace" | grep -qv '(INJECTED)$'; then
		fail "$sink: closing standard output did not fail: $(cat "$trace")"
	fi
}

case_injected_faults() {
	need_strace
	need script stty
	local sink nth errno close_errno reason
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
}

case_one_write() {
	need_strace
	local sink writes size
	size=$(wc -c <"$expected")
	for sink in file pipe; do
		if [ $sink = file ]; then
			strace -qq -e trace=write -o "$tmp/trace" "${cmd[@]}" >"$out"
		else
			strace -qq -e trace=write -o "$tmp/trace" "${cmd[@]}" | cat >"$out"
		fi
		writes=$(grep -c '^write(1,' "$tmp/trace")
		if [ "$writes" -ne 1 ] ||
		    ! grep -q "^write(1, .*, $size) *= $size\$" "$tmp/trace"; then
			fail "to a $sink: expected one write of $size bytes, got:
$(cat "$tmp/trace")"
		fi
	done
}

case_no_input() {
	need_strace
	printf 'input\n' | strace -qq -e trace=%desc -o "$tmp/trace" "${cmd[@]}" >"$out"
	grep -q '^write(1,' "$tmp/trace" ||
	    fail "the trace shows no write to standard output: $(cat "$tmp/trace")"
	! grep -E '^[a-z0-9_]+\(0[,)]' "$tmp/trace" || fail "used standard input"
}

case_executable() {
	[ "$tempgrid_sanitize" = OFF ] ||
	    skip "a sanitized build links the sanitizers' libraries"
	need readelf
	local needed
	readelf -h "$prog" | grep -q 'Type: *DYN' || fail "not position independent"
	readelf -d "$prog" | grep -q 'Flags:.*PIE' || fail "no PIE flag"
	needed=$(readelf -d "$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
	[ "$needed" = "libc.so.6 " ] || fail "needs shared libraries: $needed"
	! readelf -SW "$prog" | grep -q ' \.comment ' || fail "has a .comment section"
}

# branch_guarded ELF: main begins with endbr64 (endbr32 on i386), the mark
# where an indirect branch may land, or signs its return address with
# paciasp.
branch_guarded() {
	local code
	code=$(main_code "$1")
	[ -n "$code" ] || fail "no main to disassemble in $1"
	[[ $code == endbr* ]] || grep -q '^paciasp' <<<"$code"
}

case_hardening() {
	[ "$tempgrid_harden" = ON ] || skip "the build is not hardened (TEMPGRID_HARDEN is off)"
	need readelf "${tempgrid_objdump:-objdump}"
	local protection probe file failure checked=0
	# Each protection that the build is to have, the probe that finds it,
	# and where: in the program, or in a program built as the programs
	# are that has an array on its stack, which they have not.
	while read -r protection probe file failure; do
		expects "$protection" || continue
		if [ "$file" = program ]; then
			file=$prog
		else
			file=${TEMPGRID_PROBE:?names the probe built as the programs are}
		fi
		"$probe" "$file" || fail "$failure"
		checked=$((checked + 1))
	done <<-EOF
		bind-now        bound_now            program not bound at start
		relro           has_relro            program no RELRO segment
		noexecstack     stack_not_executable program the stack is executable
		fortify         fortified            program printf is not fortified
		branch-guard    branch_guarded       program main lacks the target's branch guard
		stack-protector stack_guarded        probe   the stack is not guarded
	EOF
	[ "$checked" -gt 0 ] || skip "the packager's flags turned every protection off"
}

case_memcheck() {
	need valgrind
	[ "$emulated" -eq 0 ] || skip "valgrind cannot run an emulated program"
	[ "$tempgrid_sanitize" = OFF ] ||
	    skip "a sanitized program cannot run under valgrind"
	local memcheck=(valgrind -q --error-exitcode=99 --leak-check=full
	    --errors-for-leak-kinds=all)
	run "${memcheck[@]}" "$prog" >"$out"
	expect_table "under memcheck" "$expected"
	into /dev/full "${memcheck[@]}" "$prog"
	expect_write_error "No space left on device"
}

# The cases of the table of write errors.

# fd 3 becomes the write end of a pipe whose reader is already gone.
open_broken_pipe() {
	rm -f "$tmp/fifo"
	mkfifo "$tmp/fifo" || fail "mkfifo"
	# shellcheck disable=SC2094 # both ends of the one pipe, on purpose
	exec 4<>"$tmp/fifo" 3>"$tmp/fifo" 4<&-
}

# into SINK COMMAND...: runs COMMAND with its standard output to SINK.
into() {
	local sink=$1
	shift
	case $sink in
	/dev/full) run "$@" >/dev/full ;;
	closed) run "$@" >&- ;;
	broken-pipe)
		open_broken_pipe
		run "$@" >&3
		;;
	size-limit)
		# The limit holds for the program alone, so that a pipe takes
		# what it writes to stderr.
		bash -c 'ulimit -c 0 -f 0 && exec "$@"' limited "$@" 2>&1 >"$out" |
		    cat >"$err"
		status=${PIPESTATUS[0]}
		;;
	*) fail "no such sink: $sink" ;;
	esac
}

expect_write_error() {
	local reason=$1
	[ "$status" -eq 1 ] || fail "$reason: exit status $status, expected 1"
	local want="$name: write error: $reason"
	if [ "$(cat "$err")" != "$want" ] || [ "$(wc -l <"$err")" -ne 1 ]; then
		fail "$reason: stderr is '$(cat "$err")', expected '$want'"
	fi
}

# expect_death SIGNAL: the last run ended by SIGNAL, as any filter does,
# and quietly.
expect_death() {
	[ "$status" -eq $((128 + $(kill -l "${1#SIG}"))) ] ||
	    fail "exit status $status, expected death by $1"
	[ ! -s "$err" ] || fail "wrote to stderr: $(cat "$err")"
}

write_error_case() {
	local row sink signal outcome disposition
	while read -r row sink signal outcome; do
		[ "$row" = "$case_name" ] || continue
		disposition=()
		case $signal in
		*:ignore) disposition=(env --ignore-signal="${signal%:*}") ;;
		*:default) disposition=(env --default-signal="${signal%:*}") ;;
		esac
		into "$sink" "${disposition[@]}" "${cmd[@]}"
		if [[ $outcome == SIG* ]]; then
			expect_death "$outcome"
		else
			expect_write_error "$outcome"
		fi
	done <<<"$write_errors"
}

if [ "${1-}" = --list ]; then
	{
		declare -F | sed -n 's/^declare -f case_//p' | tr _ -
		awk 'NF { print $1 }' <<<"$write_errors"
	} | sort -u
	exit 0
fi

case_name=$1 expected=$2
shift 2
cmd=("$@") prog=${!#} emulated=$(($# > 1))
name=${prog##*/}
label="$name $case_name"
rows=$(wc -l <"$expected")
facts "${TEMPGRID_BUILD_DIR:?names the build folder}"
[ "$emulated" -eq 0 ] || need "${cmd[0]}"

if declare -F "case_${case_name//-/_}" >/dev/null; then
	"case_${case_name//-/_}"
elif grep -q "^$case_name " <<<"$write_errors"; then
	write_error_case
else
	fail "no such case"
fi
