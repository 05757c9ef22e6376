#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one case against a table program the way a user would run it, or
# lists the cases, of which CMake makes one test for each program, and which
# tests/installed.sh runs against installed programs.
# usage: table-test.sh CASE PROGRAM [BUILD-DIR]
#        table-test.sh --list
#        table-test.sh --writing
#        table-test.sh --time-limit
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
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99
# shellcheck source=lib-hardening.sh
. "$tests_dir/lib-hardening.sh" || exit 99
usage="PROGRAM [BUILD-DIR]"
time_limit=120

# Where standard output cannot take the table, one a row: the case; where
# the output goes; the signal that a failed write raises there and whether
# it is ignored, or -; and what must follow: the reason that the program
# gives, or the signal that ends it.
write_errors="
full-device     /dev/full    -             No space left on device
closed-stdout   closed       -             Bad file descriptor
broken-pipe     broken-pipe  PIPE:ignore   Broken pipe
default-sigpipe broken-pipe  PIPE:default  SIGPIPE
file-size-limit size-limit   XFSZ:ignore   File too large
file-size-limit size-limit   XFSZ:default  SIGXFSZ
"


# The exact bytes of the table, status 0 and silence on standard error, to
# a file and through a pipe.
case_table() {
	run "${cmd[@]}" >"$out"
	expect_table "plain run" "$expected"
	"${cmd[@]}" 2>"$err" | cat >"$out"
	status=${PIPESTATUS[0]}
	expect_table "into a pipe" "$expected"
}

# The options that a user types alone, a few together, words that look like
# options, and one long word: each is ignored.
case_arguments() {
	local args
	for args in -h --help --version -v -V "--help --version" "-- - ''" \
	    "$(printf 'x%.0s' {1..5000})"; do
		eval "run \"\${cmd[@]}\" $args >\"\$out\""
		expect_table "arguments ${args:0:20}" "$expected"
	done
	run env -i "${cmd[@]}" >"$out"
	expect_table "empty environment" "$expected"
}

# The same bytes in a locale whose decimal separator is a comma.
case_comma_locale() {
	need locale
	local comma
	make_locale de_DE.UTF-8
	comma=("${locale[@]}")
	# The case proves nothing unless the locale really writes commas
	# where the program runs, which, under an emulator, the probe built
	# for the target shows.
	if ! is_emulated; then
		[ "$("${comma[@]}" locale decimal_point 2>&1)" = "," ] ||
		    harness_failure "de_DE.UTF-8 does not write a decimal comma: $(cat "$tmp/localedef.log")"
	else
		"${comma[@]}" "${tempgrid_emulator[@]}" "${TEMPGRID_PROBE:?names the probe}" \
		    >"$tmp/probe.out" 2>&1
		grep -q 'one half 0,5$' "$tmp/probe.out" ||
		    harness_failure "de_DE.UTF-8 does not write a decimal comma under the emulator; the probe printed: $(cat "$tmp/probe.out")"
	fi
	run "${comma[@]}" "${cmd[@]}" >"$out"
	expect_table "in a comma locale" "$expected"
}

# The write errors again, in a locale whose messages glibc has translated:
# the reasons stay those of the C locale, which the programs never leave.
case_translated_errors() {
	local messages=/usr/share/locale/fr/LC_MESSAGES/libc.mo
	[ -f "$messages" ] || missing "glibc's French messages, $messages (Debian's libc-l10n)"
	make_locale fr_FR.UTF-8
	local french=("${locale[@]}" LANGUAGE=fr)
	# The case proves nothing unless the locale really translates the
	# reasons, which a tool of this machine's own shows, in the locale
	# compiled for it; under an emulator, the program reads one compiled
	# for its target.
	make_locale fr_FR.UTF-8 host
	"${locale[@]}" LANGUAGE=fr printf x 2>"$tmp/control" >/dev/full
	! grep -q 'No space left on device' "$tmp/control" ||
	    harness_failure "fr_FR.UTF-8 does not translate glibc's messages: $(cat "$tmp/control")"
	write_error_rows reasons "${french[@]}"
}

# The faults injected with strace into the calls on standard output, one a
# row: the sink; the write that fails, or none; its errno, or -; the errno
# of closing standard output, or -; and the reason that the program is to
# give, or - where it is to write the whole table. On a terminal, and on a
# file that stdbuf line-buffers, each line is a write of its own; a file
# gets the table in one write. The rows that expect the whole table are the
# controls, whose fault comes after the last write, or in none: the
# injection alone fails nothing.
injected_faults() {
	cat <<-EOF
		tty  1             EIO     -       Input/output error
		tty  $((lines / 2)) EIO     -       Input/output error
		tty  $lines        EIO     -       Input/output error
		tty  $((lines + 1)) EIO     -       -
		line 1             EIO     -       Input/output error
		line $((lines / 2)) ENOSPC  -       No space left on device
		line $lines        EIO     -       Input/output error
		line $((lines + 1)) EIO     -       -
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
	case $sink in
	tty)
		# script runs the command below in a shell on a terminal of its
		# own, such as, with every word quoted by printf %q:
		#   stty -onlcr && exec env -u LC_ALL ASAN_OPTIONS=detect_leaks=0
		#       strace -qq -o /tmp/x/trace
		#       -P "$(tty)" -e trace=write,close
		#       -e inject=write:error=EIO:when=1 ./celsgrid 2>/tmp/x/err
		# where the terminal, which strace watches, is known only there.
		# The program has the case's locale.
		local locale=(-u LC_ALL)
		[ -z "${LC_ALL+set}" ] || locale=("LC_ALL=$LC_ALL")
		script -qec "stty -onlcr &&
		    exec env $(printf '%q ' "${locale[@]}" "$strace_environment") \
		    strace -qq -o $(printf %q "$trace") -P \"\$(tty)\" \
		    $(printf '%q ' "${faults[@]}" "${cmd[@]}") 2>$(printf %q "$err")" \
		    /dev/null </dev/null >"$out"
		status=$?
		;;
	line)
		# shellcheck disable=SC2094 # strace only names the file
		run strace -qq -o "$trace" -P "$(realpath -m "$out")" "${faults[@]}" \
		    "${line_buffered[@]}" "${cmd[@]}" >"$out"
		;;
	file)
		# shellcheck disable=SC2094 # strace only names the file
		run strace -qq -o "$trace" -P "$(realpath -m "$out")" \
		    "${faults[@]}" "${cmd[@]}" >"$out"
		;;
	esac
	grep -qs '^write(1,' "$trace" ||
	    bad "$row: the trace shows no write to standard output: $(cat "$trace" 2>&1)" ||
	    return
	# Where the program closes standard output at all, that close fails.
	if [ "$close_errno" != - ] && grep '^close(1)' "$trace" | grep -qv '(INJECTED)$'; then
		bad "$row: closing standard output did not fail: $(cat "$trace")"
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
			row="$sink, write $nth of $lines failing with $errno"
		fi
		[ "$close_errno" = - ] || row+=", close failing with $close_errno"
		[ "$reason" != - ] || row="control: $row"
		inject "$sink" "$nth" "$errno" "$close_errno" || continue
		if [ "$reason" = - ]; then
			expect_table "$row" "$expected"
		else
			expect_write_error "$row" "$reason"
		fi
	done < <(injected_faults)
}

# The rows of injected_faults for a file: each write that fails, and the
# close, reported once and with status 1; no fault, the whole table.
case_file_faults() {
	need_strace
	faults file
}

# The same rows for a terminal, which gets the table line by line, each
# line a write of its own.
case_terminal_faults() {
	need_strace
	need_terminal
	faults tty
}

# A line-buffered standard output, without a terminal: stdbuf preloads a
# library of its own that sets the buffering of the program's stdio, which
# a program run by an emulator, built for another machine, cannot load.
case_line_faults() {
	need_strace
	need stdbuf
	! is_emulated || skip "stdbuf's library is this machine's, and the program is emulated"
	line_buffered=(stdbuf -oL)
	# AddressSanitizer refuses a library loaded before its own. The
	# program runs traced, so its options are strace's, and more.
	[ "$tempgrid_sanitize" = OFF ] ||
	    line_buffered=(env "$strace_environment:verify_asan_link_order=0" "${line_buffered[@]}")
	strace -qq -o "$tmp/trace" -e trace=write "${line_buffered[@]}" "${cmd[@]}" >"$out" 2>&1
	[ "$(grep -c '^write(1,' "$tmp/trace")" -eq "$lines" ] ||
	    harness_failure "stdbuf did not line-buffer the output: $(cat "$tmp/trace")"
	faults line
}

# A single write(2) of the whole table, to a file and to a pipe.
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

# No call of the program's touches standard input, with arguments or
# without, here a pipe that holds a line.
case_no_input() {
	need_strace
	local args
	for args in "" --help; do
		# shellcheck disable=SC2086 # the arguments are words
		printf 'input\n' | strace -qq -e trace=%desc -o "$tmp/trace" "${cmd[@]}" $args >"$out"
		grep -q '^write(1,' "$tmp/trace" ||
		    bad "arguments '$args': the trace shows no write to standard output: $(cat "$tmp/trace")" ||
		    continue
		! grep -E '^[a-z0-9_]+\(0[,)]' "$tmp/trace" ||
		    bad "arguments '$args': used standard input"
	done
}

# The executable is position independent, needs no shared library but
# libc.so.6, searches no folder of its own for one, and has no .comment
# section; neither it nor a program built the same way has exception
# tables.
case_executable() {
	[ "$tempgrid_sanitize" = OFF ] ||
	    skip "a sanitized build links the sanitizers' libraries"
	need readelf
	local needed file header dynamic sections
	header=$(read_elf "$prog" -h) && dynamic=$(read_elf "$prog" -d) && sections=$(read_elf "$prog" -SW) ||
	    return
	grep -q 'Type: *DYN' <<<"$header" || bad "not position independent: not of type DYN"
	grep -q 'Flags:.*PIE' <<<"$dynamic" || bad "not position independent: no PIE flag"
	needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic" | tr '\n' ' ')
	[ "$needed" = "libc.so.6 " ] ||
	    bad "needs the shared libraries ${needed:-(none)}, expected libc.so.6 alone"
	expect_no_search_path "$prog"
	if [ -z "$build" ]; then
		echo "not checked: a .comment section, which is the packager's to strip"
		return
	fi
	! grep -q ' \.comment ' <<<"$sections" || bad "has a .comment section"
	# The probe, built as the programs are, has what would need an
	# exception table, as a control built with exceptions shows.
	probe_alone -fexceptions
	has_exception_tables "$probe_object" ||
	    harness_failure "the probe built alone with -fexceptions has no exception table"
	for file in "$prog" "${TEMPGRID_PROBE:?names the probe built as the programs are}"; do
		! has_exception_tables "$file" || bad "${file##*/} has exception tables"
	done
}

# Each protection of the table in tests/lib-hardening.sh that the target has
# and the packager's flags leave on, at the strength that the build asks
# for, and each that they turn off, off.
case_hardening() {
	[ -n "$build" ] ||
	    skip "installed programs: their hardening, which a packager may turn off, depends on flags not known here"
	[ "$tempgrid_harden" = ON ] || skip "the build is not hardened (TEMPGRID_HARDEN is off)"
	need readelf "${tempgrid_objdump:-objdump}"
	local objects probe_objects protection predicate what with without failure wanted files
	local checked=0
	IFS=: read -ra objects <<<"${TEMPGRID_OBJECTS:?names the program\'s objects}"
	IFS=: read -ra probe_objects <<<"${TEMPGRID_PROBE_OBJECTS:?names the probe\'s objects}"
	expect_every_protection_checked
	while read -r protection predicate what with without failure; do
		[ -n "$protection" ] || continue
		wanted=$(expectation "$protection")
		if [ "$wanted" = none ]; then
			echo "not checked: $protection, which the target or its compiler lacks"
			continue
		fi
		# main is found in the executable, or where that was stripped
		# at link, in its objects.
		case $what in
		program) files=("$prog" "${objects[@]}") ;;
		objects) files=("${objects[@]}") ;;
		probe) files=("$TEMPGRID_PROBE" "${probe_objects[@]}") ;;
		esac
		controls "$predicate" "$with" "$without"
		if [ "$wanted" = on ]; then
			"$predicate" "${files[@]}" ||
			    bad "$protection: $failure$(why_not "$predicate" "${files[@]}")"
		else
			! "$predicate" "${files[@]}" >/dev/null ||
			    bad "$protection: on, where the packager's flags turned it off"
		fi
		echo "checked: $protection, $wanted"
		checked=$((checked + 1))
	done <<<"$protections"
	[ "$checked" -gt 0 ] || skip "the target has none of the protections"
}

# The program under valgrind's memcheck, on a good run and on a failed
# write. What valgrind says goes to a log of its own, and a memory error or
# leak that it finds to its exit status, as a valgrind user reads it: its
# complaints about debug information that it cannot read, such as
# valgrind 3.19's of clang's DWARF 5, are no error of the program's.
case_memcheck() {
	need_valgrind
	! is_emulated || skip "valgrind cannot run an emulated program"
	[ "$tempgrid_sanitize" = OFF ] ||
	    skip "a sanitized program cannot run under valgrind"
	local found=99 log=$tmp/memcheck.log
	local memcheck=(valgrind -q --log-file="$log" --error-exitcode="$found"
	    --leak-check=full --errors-for-leak-kinds=all)
	run "${memcheck[@]}" "$prog" >"$out"
	[ "$status" -ne "$found" ] || bad "memcheck found errors: $(cat "$log")"
	expect_table "under memcheck" "$expected"
	into /dev/full "${memcheck[@]}" "$prog"
	[ "$status" -ne "$found" ] || bad "memcheck, to /dev/full, found errors: $(cat "$log")"
	expect_write_error "under memcheck, to /dev/full" "No space left on device"
}

# need_valgrind: valgrind is here, or this machine's architecture has
# none, as a Debian system shows where it installed valgrind-if-available,
# which depends on valgrind where Debian has it, without it: the case is
# then skipped, also in a strict run.
need_valgrind() {
	type -P valgrind >/dev/null && return 0
	if [ "$(dpkg-query -W -f '${Status}' valgrind-if-available 2>/dev/null)" = "install ok installed" ]; then
		skip "valgrind is not to be had on $(dpkg --print-architecture), where valgrind-if-available is installed without it"
	fi
	missing valgrind
}

# The cases of the table of write errors.

# fd 3 becomes the write end of a pipe whose reader is already gone.
open_broken_pipe() {
	rm -f "$tmp/fifo"
	mkfifo "$tmp/fifo" || harness_failure "mkfifo failed"
	# shellcheck disable=SC2094 # both ends of the one pipe, on purpose
	exec 4<>"$tmp/fifo" 3>"$tmp/fifo" 4<&-
}

# preloaded_on_closed_output: what a preloaded library, such as
# libfaketime, opened on the standard output of a program started with it
# closed, which is then no longer closed; nothing where there is none.
preloaded_on_closed_output() {
	[ -n "${LD_PRELOAD-}" ] || return 0
	# shellcheck disable=SC2016 # for the shell started to expand
	sh -c 'readlink "/proc/$$/fd/1" >&3 2>/dev/null' 3>"$tmp/fd1" >&-
	cat "$tmp/fd1"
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
	*) harness_failure "no such sink: $sink" ;;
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

# write_error_rows WHICH [ENVIRONMENT...]: the rows of write_errors, those
# of this case or every row that gives a reason, run with the ENVIRONMENT
# given to env. A row whose sink cannot be made here is not checked; where
# none could be, the case is skipped.
write_error_rows() {
	local which=$1 row_case sink signal outcome disposition row taken checked=0
	shift
	while read -r row_case sink signal outcome; do
		[ -n "$row_case" ] || continue
		case $which in
		reasons) [[ $outcome != SIG* ]] || continue ;;
		*) [ "$row_case" = "$which" ] || continue ;;
		esac
		disposition=() row=$sink
		case $signal in
		*:ignore)
			disposition=(--ignore-signal="${signal%:*}")
			row+=", SIG${signal%:*} ignored"
			;;
		*:default)
			disposition=(--default-signal="${signal%:*}")
			row+=", SIG${signal%:*} at its default"
			;;
		esac
		if [ "$sink" = closed ]; then
			taken=$(preloaded_on_closed_output)
			if [ -n "$taken" ]; then
				echo "not checked: $row: the preloaded $LD_PRELOAD opens $taken on a closed standard output"
				continue
			fi
		fi
		into "$sink" env "${disposition[@]}" "$@" "${cmd[@]}"
		if [[ $outcome == SIG* ]]; then
			expect_death "$row" "$outcome"
		else
			expect_write_error "$row" "$outcome"
		fi
		checked=$((checked + 1))
	done <<<"$write_errors"
	[ "$checked" -gt 0 ] ||
	    skip "a preloaded library ($LD_PRELOAD) takes the standard output that the case closes"
}

# Status 1 and the one-line diagnostic of each write error of the table
# above, or the quiet death by its signal: on /dev/full, on a closed
# standard output, on a pipe whose reader is gone, and under a file-size
# limit.
case_full_device() { write_error_rows full-device; }
case_closed_stdout() { write_error_rows closed-stdout; }
case_broken_pipe() { write_error_rows broken-pipe; }
case_default_sigpipe() { write_error_rows default-sigpipe; }
case_file_size_limit() { write_error_rows file-size-limit; }
# Each row of the table has its case.
while read -r row_case _; do
	[ -z "$row_case" ] || declare -F "case_${row_case//-/_}" >/dev/null ||
	    harness_failure "the row of write errors for $row_case has no function case_${row_case//-/_}"
done <<<"$write_errors"

setup() {
	case_name=$1 prog=$2 build=${3-}
	name=${prog##*/}
	label="$name $case_name"
	expected=$tests_dir/$name.out
	[ -f "$expected" ] || fail "there is no table tests/$name.out for $name"
	[ -f "$prog" ] || fail "there is no program $prog"
	lines=$(wc -l <"$expected")
	if [ -n "$build" ]; then
		facts "$build"
	else
		tempgrid_emulator=() tempgrid_sanitize=OFF
	fi
	cmd=("${tempgrid_emulator[@]}" "$prog")
	need_runnable
}

run_cases "$@"
