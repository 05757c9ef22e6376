#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one case against a table program the way a user would run it, or
# lists the cases, of which CMake makes one test for each program, and which
# tests/installed.sh runs against installed programs.
# usage: table-test.sh CASE PROGRAM [BUILD-DIR]
#        table-test.sh --list
# PROGRAM is to print the table tests/NAME.out, NAME being its file name.
# With BUILD-DIR, PROGRAM was built there, whose facts say how: with which
# compiler and flags, and the emulator that runs it, such as qemu-user for a
# cross build. Without, PROGRAM is installed, and the checks that depend on
# how it was built are skipped.
# Each row of a case that fails is reported, and the case fails at its end.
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
	local order comma=(env LOCPATH="$tmp/locales" LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8)
	# The case proves nothing unless the locale really writes commas
	# where the program runs. A minimal build root has localedef without
	# the sources that it compiles, and a compiled locale is in the byte
	# order of the machine that reads it.
	mkdir "$tmp/locales"
	if [ "$emulated" -eq 0 ]; then
		localedef -i de_DE -f UTF-8 "$tmp/locales/de_DE.UTF-8" >"$tmp/log" 2>&1
		[ "$("${comma[@]}" locale decimal_point 2>/dev/null)" = "," ] || no_comma_locale
	else
		order=--little-endian
		[ "$tempgrid_byte_order" != BIG_ENDIAN ] || order=--big-endian
		localedef "$order" -i de_DE -f UTF-8 "$tmp/locales/de_DE.UTF-8" >"$tmp/log" 2>&1
		"${comma[@]}" "${tempgrid_emulator[@]}" "${TEMPGRID_PROBE:?names the probe}" \
		    >"$tmp/probe.out" 2>&1
		grep -q 'one half 0,5$' "$tmp/probe.out" || no_comma_locale "
the probe under the emulator printed: $(cat "$tmp/probe.out")"
	fi
	run "${comma[@]}" "${cmd[@]}" >"$out"
	expect_table "in a comma locale" "$expected"
}

# no_comma_locale [DETAIL]: no locale with a decimal comma could be made
# for the program, which leaves the case nothing to prove.
no_comma_locale() {
	local source
	for source in locales/de_DE charmaps/UTF-8; do
		compgen -G "/usr/share/i18n/$source*" >/dev/null ||
		    missing "the locale source /usr/share/i18n/$source (Debian's locales)"
	done
	fail "could not make a locale that writes a decimal comma: $(cat "$tmp/log")${1-}"
}

# The faults injected with strace into the calls on standard output: the
# sink, the write that fails and its errno, the errno of closing standard
# output, and the reason expected, or - for the whole table. On a
# terminal, standard output is line-buffered and each line is a write of
# its own; a file gets the table in one write.
injected_faults() {
	cat <<-EOF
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

# inject SINK NTH ERRNO CLOSE-ERRNO: runs the program with its NTH write
# failing with ERRNO (unless NTH is none), and its close of standard output
# failing with CLOSE-ERRNO (unless it is -). strace counts and fails only
# the calls on the file that standard output is, and the trace of them must
# show that the faults were made there; $row names the row in a failure.
inject() {
	local sink=$1 nth=$2 errno=$3 close_errno=$4
	# shellcheck disable=SC2054 # strace's lists take commas
	local faults=(-e trace=write,close)
	[ "$nth" = none ] ||
	    faults+=(-e inject=write:error="$errno":when="$nth")
	[ "$close_errno" = - ] ||
	    faults+=(-e inject=close:error="$close_errno":when=1)
	local trace=$tmp/trace
	rm -f "$trace"
	if [ "$sink" = tty ]; then
		# The shell that script starts speaks C, lest it warn on the
		# terminal of a locale that this machine lacks; the program has
		# the locale that the case gives it.
		local locale=(-u LC_ALL)
		[ -z "${LC_ALL+set}" ] || locale=("LC_ALL=$LC_ALL")
		env LC_ALL=C SHELL="$BASH" script -qec "stty -onlcr &&
		    exec env $(printf '%q ' "${locale[@]}") \
		    strace -qq -o $(printf %q "$trace") -P \"\$(tty)\" \
		    $(printf '%q ' "${faults[@]}" "${cmd[@]}") 2>$(printf %q "$err")" \
		    /dev/null </dev/null >"$out"
		status=$?
	else
		# shellcheck disable=SC2094 # strace only names the file
		run strace -qq -o "$trace" -P "$(realpath -m "$out")" \
		    "${faults[@]}" "${cmd[@]}" >"$out"
	fi
	grep -qs '^write(1,' "$trace" ||
	    bad "$row: the trace shows no write to standard output: $(cat "$trace" 2>&1)" ||
	    return 1
	# Where the program closes standard output at all, that close fails.
	if [ "$close_errno" != - ] && grep '^close(1)' "$trace" | grep -qv '(INJECTED)$'; then
		bad "$row: closing standard output did not fail: $(cat "$trace")"
		return 1
	fi
}

# faults SINK: each row of injected_faults for SINK.
faults() {
	local sink nth errno close_errno reason row
	while read -r sink nth errno close_errno reason; do
		[ "$sink" = "$1" ] || continue
		if [ "$nth" = none ]; then
			row="$sink, no write failing"
		else
			row="$sink, write $nth of $rows failing with $errno"
		fi
		[ "$close_errno" = - ] || row+=", close failing with $close_errno"
		inject "$sink" "$nth" "$errno" "$close_errno" || continue
		if [ "$reason" = - ]; then
			expect_table "$row" "$expected"
		else
			expect_write_error "$row" "$reason"
		fi
	done < <(injected_faults)
}

case_file_faults() {
	need_strace
	faults file
}

case_terminal_faults() {
	need_strace
	need_terminal
	faults tty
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
			bad "to a $sink: expected one write of $size bytes, saw:
$(cat "$tmp/trace")"
		fi
	done
}

case_no_input() {
	need_strace
	printf 'input\n' | strace -qq -e trace=%desc -o "$tmp/trace" "${cmd[@]}" >"$out"
	grep -q '^write(1,' "$tmp/trace" ||
	    fail "the trace shows no write to standard output: $(cat "$tmp/trace")"
	! grep -E '^[a-z0-9_]+\(0[,)]' "$tmp/trace" || bad "used standard input"
}

case_executable() {
	[ "$tempgrid_sanitize" = OFF ] ||
	    skip "a sanitized build links the sanitizers' libraries"
	need readelf
	local needed
	readelf -h "$prog" | grep -q 'Type: *DYN' || bad "not position independent: not of type DYN"
	readelf -d "$prog" | grep -q 'Flags:.*PIE' || bad "not position independent: no PIE flag"
	needed=$(readelf -d "$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
	[ "$needed" = "libc.so.6 " ] ||
	    bad "needs the shared libraries ${needed:-(none)}, expected libc.so.6 alone"
	if [ -n "$build" ]; then
		! readelf -SW "$prog" | grep -q ' \.comment ' || bad "has a .comment section"
	else
		echo "not checked: a .comment section, which is the packager's to strip"
	fi
}

# The checks of the hardening case, each given an ELF file.

# branch_guarded ELF: main begins with endbr64 (endbr32 on i386), the mark
# where an indirect branch may land, or signs its return address with
# paciasp.
branch_guarded() {
	local code
	code=$(main_code "$1")
	[ -n "$code" ] || fail "no main to disassemble in $1"
	[[ $code == endbr* ]] || grep -q '^paciasp' <<<"$code"
}

# at_fortify_level PROBE: the probe says that it was fortified at the
# level that the build is to have.
at_fortify_level() {
	local said level
	said=$("${tempgrid_emulator[@]}" "$1" 2>&1)
	level=$(expected_fortify_level)
	[[ $said == *"fortify level $level,"* ]] || {
		echo "expected level $level, the probe says: $said"
		return 1
	}
}

case_hardening() {
	[ -n "$build" ] ||
	    skip "installed programs: their hardening, which a packager may turn off, depends on flags not known here"
	[ "$tempgrid_harden" = ON ] || skip "the build is not hardened (TEMPGRID_HARDEN is off)"
	need readelf "${tempgrid_objdump:-objdump}"
	local protection check file failure seen checked=0
	# Each protection that the build is to have, the check that finds it,
	# and where: in the program, or in the probe, built as the programs
	# are, which has an array on its stack where they have none.
	while read -r protection check file failure; do
		expects "$protection" || continue
		if [ "$file" = program ]; then
			file=$prog
		else
			file=${TEMPGRID_PROBE:?names the probe built as the programs are}
		fi
		seen=$("$check" "$file") || bad "$protection: $failure${seen:+: $seen}"
		checked=$((checked + 1))
	done <<-EOF
		bind-now        bound_now            program not bound at start
		relro           has_relro            program no RELRO segment
		noexecstack     stack_not_executable program the stack is executable
		fortify         fortified            program printf is not fortified
		fortify-level   at_fortify_level     probe   not at the level to be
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
	expect_write_error "under memcheck, to /dev/full" "No space left on device"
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
		need prlimit
		prlimit --core=0 --fsize=0 "$@" 2>&1 >"$out" | cat >"$err"
		status=${PIPESTATUS[0]}
		;;
	*) fail "no such sink: $sink" ;;
	esac
}

# expect_write_error ROW REASON: in ROW, the last run said in one line
# that it could not write, for REASON, and exited with status 1.
expect_write_error() {
	local row=$1 reason=$2
	local want="$name: write error: $reason"
	[ "$status" -eq 1 ] || bad "$row: exit status $status, expected 1"
	if [ "$(cat "$err")" != "$want" ] || [ "$(wc -l <"$err")" -ne 1 ]; then
		bad "$row: stderr is '$(cat "$err")', expected '$want'"
	fi
}

# expect_death ROW SIGNAL: in ROW, the last run ended by SIGNAL, as any
# filter does, and quietly.
expect_death() {
	[ "$status" -eq $((128 + $(kill -l "${2#SIG}"))) ] ||
	    bad "$1: exit status $status, expected death by $2"
	[ ! -s "$err" ] || bad "$1: wrote to stderr, expected nothing: $(cat "$err")"
}

write_error_case() {
	local row sink signal outcome disposition
	while read -r row sink signal outcome; do
		[ "$row" = "$case_name" ] || continue
		disposition=() row=$sink
		case $signal in
		*:ignore)
			disposition=(env --ignore-signal="${signal%:*}")
			row+=", SIG${signal%:*} ignored"
			;;
		*:default)
			disposition=(env --default-signal="${signal%:*}")
			row+=", SIG${signal%:*} at its default"
			;;
		esac
		into "$sink" "${disposition[@]}" "${cmd[@]}"
		if [[ $outcome == SIG* ]]; then
			expect_death "$row" "$outcome"
		else
			expect_write_error "$row" "$outcome"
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

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
	fail "usage: table-test.sh CASE PROGRAM [BUILD-DIR]"
fi
case_name=$1 prog=$2 build=${3-}
name=${prog##*/}
label="$name $case_name"
expected=$source_dir/tests/$name.out
[ -f "$expected" ] || fail "there is no table tests/$name.out for $name"
[ -f "$prog" ] || fail "there is no program $prog"
rows=$(wc -l <"$expected")
if [ -n "$build" ]; then
	facts "$build"
else
	tempgrid_emulator=() tempgrid_sanitize=OFF
fi
cmd=("${tempgrid_emulator[@]}" "$prog")
emulated=$((${#tempgrid_emulator[@]} > 0))
[ "$emulated" -eq 0 ] || need "${cmd[0]}"

if declare -F "case_${case_name//-/_}" >/dev/null; then
	"case_${case_name//-/_}"
elif grep -q "^$case_name " <<<"$write_errors"; then
	write_error_case
else
	fail "no such case"
fi
[ "$failed" -eq 0 ]
