#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the test harness itself, where a fault of its own would let the
# suite pass without checking: the facts file holds each value as it was
# given, and one that does not parse fails the case at once; a strict run
# fails where a tool is missing, or where a case cannot run, naming why,
# where a plain one skips; a terminal case runs whatever SHELL is; each
# script of cases shows its usage on a wrong command line, and runs from
# any folder; a fault of the harness in a subshell ends the case with
# status 99, and a row that expects a stop fails where the command goes
# ahead; a program that reads its input, which would hang a user at a
# terminal, fails its case within the time limit, which leaves nothing
# behind, whether it ignores SIGTERM or takes its moment to clean up after
# it, and a SIGINT ends it; CTest holds each case to its script's time
# limit, label and lock; the tests of installed programs fail where one is
# missing, and leave nothing behind, in TMPDIR or running, whatever ends a
# case; the checkout guard of the checks finds what a check changed; and a
# table of mutations, wrong builds and checkers that read nothing, each of
# which fails the case or check that should find it, as a verdict, naming
# the row, where the unchanged tree passes every case, writes nothing into
# the user's home, nor its XDG folders, and no case that takes no lock
# writes into the build folder; a row that fails fails its case and its
# check, and a check and CI keep the caller's home as it was; CI runs each
# step, whichever failed before it; and the predicates of printf read each
# name that glibc gives it.
# The rows leave nothing in TMPDIR.
# usage: harness.sh
# Every row runs, and each that fails is reported: no set -e.
set -uo pipefail
label=harness
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

# What the rows run makes its scratch folders in a TMPDIR of the harness's
# own, which is to hold nothing when they are done: the runner's machine is
# left as it was found.
export TMPDIR=$tmp/runner-tmp
mkdir "$TMPDIR" || harness_failure "mkdir $TMPDIR failed"

build=$tmp/build
fresh_build "$source_dir" "$build"
prog=$(built_program "$build" celsgrid)
table_test=$source_dir/tests/table-test.sh
ship_test=$source_dir/tests/ship-test.sh
package_test=$source_dir/tests/package-test.sh

# expect_run WHAT STATUS TEXT COMMAND...: COMMAND, not strict unless it
# says so, exits with STATUS and prints TEXT (a fixed string), if any.
expect_run() {
	local what=$1 want=$2 text=$3 status=0
	shift 3
	env -u TEMPGRID_STRICT "$@" >"$out" 2>&1 || status=$?
	[ "$status" -eq "$want" ] || bad "$what: exit status $status, expected $want: $(cat "$out")"
	[ -z "$text" ] || grep -qF -- "$text" "$out" || bad "$what: did not say '$text': $(cat "$out")"
}

echo "-- the facts file holds what it is given"
values=("Pat O'Brien" "\$HOME \\ back" "Müller \"quoted\"" "\`id\`" "@facts@" "\$<CONFIG>"
    "a\\\$b" "a;b" "ends in \\")
(IFS=';' && cmake -DNAME=given "-DVALUES=${values[*]}" -DOUTPUT="$tmp/fact.sh" \
    -P "$source_dir/cmake/facts.cmake") || harness_failure "cmake -P cmake/facts.cmake failed"
# shellcheck source=/dev/null
. "$tmp/fact.sh"
# A CMake list cannot hold a ;, which splits that value in two.
# shellcheck disable=SC2154 # the fact read above
expect_equal "the facts read back" "$(printf '[%s]' "${tempgrid_given[@]}")" \
    "$(printf '[%s]' "${values[@]:0:7}" a b "${values[8]}")"
# And so through the configure that writes them for a build.
maintainer="Pat \${HOME} \$<1:x> \\ \`id\` <pat@example.org>"
quietly cmake -S "$source_dir" -B "$tmp/configured" -DBUILD_TESTING=OFF \
    "-DTEMPGRID_MAINTAINER=$maintainer"
facts "$tmp/configured"
# shellcheck disable=SC2154 # the fact read above
expect_equal "the maintainer that the configure wrote" "$tempgrid_maintainer" "$maintainer"
mkdir "$tmp/broken"
printf "tempgrid_name=('unclosed\n" >"$tmp/broken/tempgrid-facts.sh"
expect_run "a facts file that does not parse" 99 "does not parse" \
    bash "$table_test" table "$prog" "$tmp/broken"

echo "-- a strict run fails where a tool is missing, or a case cannot run"
no_strace=$(path_without strace)
expect_run "strict, without strace" 1 "strace is needed and missing" \
    PATH="$no_strace" TEMPGRID_STRICT=1 bash "$table_test" one-write "$prog" "$build"
expect_run "not strict, without strace" 77 "skipped: strace is missing" \
    PATH="$no_strace" bash "$table_test" one-write "$prog" "$build"
# The library's wrapper of lintian is no lintian.
expect_run "a package case, not strict, without lintian" 77 "skipped: lintian is missing" \
    PATH="$(path_without lintian)" bash "$package_test" deb "$build" Release
# A build for another machine, which names no emulator, whose probe this
# machine cannot run.
mkdir "$tmp/foreign"
{ cat "$build/tempgrid-facts.sh" && echo "tempgrid_crosscompiling=('TRUE')"; } \
    >"$tmp/foreign/tempgrid-facts.sh"
echo "not a program" >"$tmp/foreign/probe"
expect_run "strict, where the programs cannot run" 1 \
    "the case cannot run: the programs are built for another machine" \
    TEMPGRID_STRICT=1 TEMPGRID_PROBE="$tmp/foreign/probe" bash "$table_test" table "$prog" "$tmp/foreign"
expect_run "not strict, where the programs cannot run" 77 "skipped: the programs are built for another machine" \
    TEMPGRID_PROBE="$tmp/foreign/probe" bash "$table_test" table "$prog" "$tmp/foreign"

echo "-- the terminal cases give script the shell that they mean, whatever SHELL is"
# script runs its command in SHELL, or in the user's login shell where that
# is unset: here one that runs nothing, as nologin, whose words it prints.
printf '#!/bin/sh\necho "This account is currently not available."\nexit 1\n' >"$tmp/nologin"
chmod +x "$tmp/nologin"
if (need_terminal) >"$out" 2>&1; then
	expect_run "a terminal case where SHELL runs nothing" 0 "" \
	    SHELL="$tmp/nologin" bash "$table_test" terminal-faults "$prog" "$build"
else
	echo "not checked: a terminal case where SHELL runs nothing, as this machine gives no pseudo-terminal: $(cat "$out")"
fi

echo "-- each script of cases has one entry"
expect_run "ship-test.sh without its build" 2 "usage: ship-test.sh CASE BUILD-DIR CONFIG" \
    bash "$ship_test" install
expect_run "table-test.sh without arguments" 2 "usage: table-test.sh CASE PROGRAM [BUILD-DIR]" \
    bash "$table_test"
expect_run "an unknown case" 2 "no case no-such-case" bash "$table_test" no-such-case "$prog"
expect_run "the table cases" 0 "file-size-limit" bash "$table_test" --list
expect_run "the package cases" 0 "cpack" bash "$package_test" --list
expect_run "the changelog cases" 0 "entries" bash "$source_dir/tests/changelog-test.sh" --list
# shellcheck disable=SC2016 # for the shell started to expand
expect_run "a table case from tests/" 0 "" \
    bash -c 'cd "$1" && bash table-test.sh table "$2" "$3"' run "$source_dir/tests" "$prog" "$build"
# shellcheck disable=SC2016 # for the shell started to expand
expect_run "a case of what is shipped from /" 0 "" \
    bash -c 'cd / && bash "$1" install "$2" Release' run "$ship_test" "$build"

echo "-- a row that fails fails its case and its check, and neither writes into the caller's home"
# library_rows TREE: the rows of the libraries of the tree TREE: a script
# of cases, and checks, of the harness's own, on those libraries, each of
# which reports a failing row, then ends as if nothing had failed, or
# skips, and fails all the same; and a check, and CI's clone of a
# checkout, whose commands write into their home, which leave the home of
# whoever runs them as it was.
library_rows() {
	local tree=$1 folder=$tmp/library ending last left
	{ rm -rf "$folder" && mkdir -p "$folder/home"; } || harness_failure "mkdir $folder failed"
	cat >"$folder/rows-test.sh" <<-EOF
		label=rows
		. $(printf %q "$tree/tests/lib.sh") || exit 99
		usage= time_limit=60
		setup() { :; }
		case_ends() { bad "a row that failed"; return 0; }
		case_skips() { bad "a row that failed"; skip "what it could not check"; }
		run_cases "\$@"
	EOF
	for ending in "ends exit 0" "skips skip what it could not check"; do
		read -r ending last <<<"$ending"
		expect_run "a case whose row failed, and that then $ending" 1 "rows: a row that failed" \
		    bash "$folder/rows-test.sh" "$ending"
		printf 'label=rows\n. %q || exit 99\nbad "a row that failed"\n%s\n' \
		    "$tree/checks/lib.sh" "$last" >"$folder/$ending.sh"
		expect_run "a check whose row failed, and that then $ending" 1 "rows: a row that failed" \
		    bash "$folder/$ending.sh"
	done
	# shellcheck disable=SC2016 # for the check to expand
	printf 'label=homely\n. %q || exit 99\necho written >"$HOME/written"\n' "$tree/checks/lib.sh" \
	    >"$folder/homely.sh"
	expect_run "a check that writes into its home" 0 "" HOME="$folder/home" bash "$folder/homely.sh"
	# shellcheck disable=SC2016 # for the clone's command to expand
	expect_run "CI's clone of a checkout, whose command writes into its home" 0 "" \
	    HOME="$folder/home" bash "$tree/.ci/in-clone.sh" bash -c 'echo written >"$HOME/written"'
	left=$(ls -A "$folder/home")
	[ -z "$left" ] || bad "a check, or CI's clone, wrote into the home of whoever ran it: $left"
}
library_rows "$source_dir"

echo "-- a fault of the harness in a subshell ends the script, with status 99"
# shellcheck disable=SC2016 # for the shell started to expand
for form in 'x=$(harness_failure inner)' 'harness_failure inner | cat' \
    'for x in $(harness_failure inner); do :; done' '! has_stack_probes /bin/true' \
    'for prog in $(tests_dir=$tmp programs); do :; done'; do
	expect_run "a fault of the harness in: $form" 99 "the harness failed, not what it tests" \
	    bash -c 'label=fault && . "$1/lib.sh" && . "$1/lib-hardening.sh" && tempgrid_cxx=c++ &&
		eval "$2"; echo "went on after: $2"' run "$source_dir/tests" "$form"
done

echo "-- the predicates of printf read each name that glibc's headers give a call"
# A name a row, and what the predicates are to say of an object that calls
# it alone: fortified, or plain.
# shellcheck source=../tests/lib-hardening.sh
. "$tests_dir/lib-hardening.sh" || exit 99
facts "$build"
for row in "__printf_chk fortified" "__vprintf_chk fortified" "__printf_chkieee128 fortified" \
    "__nldbl___printf_chk fortified" "printf plain" "vprintf plain" "__printfieee128 plain" \
    "__nldbl_printf plain"; do
	read -r name kind <<<"$row"
	printf 'extern "C" int called(const char *, ...) __asm__("%s");\nint main() { return called("x"); }\n' \
	    "$name" >"$tmp/calls.cpp"
	"$tempgrid_cxx" -c "$tmp/calls.cpp" -o "$tmp/calls.o" 2>"$tmp/calls.log" ||
	    harness_failure "$tempgrid_cxx cannot compile a call of $name: $(cat "$tmp/calls.log")"
	said=
	! is_fortified "$tmp/calls.o" || said+=fortified
	! calls_plain_printf "$tmp/calls.o" || said+=plain
	expect_equal "what the predicates say of a call of $name" "$said" "$kind"
done

echo "-- a row that expects a stop fails where the command goes ahead, whatever it says"
# shellcheck disable=SC2016 # for the shell started to expand
expect_run "expect_stopped of a command that went ahead, saying the words" 0 "" \
    bash -c 'label=row && . "$1/tests/lib.sh" && status=0 &&
	! expect_stopped "a command" "the words" "the words" 2>/dev/null && [ "$failed" -eq 1 ]' run "$source_dir"
# shellcheck disable=SC2016 # for the shell started to expand
expect_run "expect_stopped of a command that stopped, saying the words" 0 "" \
    bash -c 'label=row && . "$1/tests/lib.sh" && status=1 &&
	expect_stopped "a command" "the words" "the words" && [ "$failed" -eq 0 ]' run "$source_dir"
# shellcheck disable=SC2016 # for the shell started to expand
expect_run "require_stopped of a command that went ahead, saying the words" 1 \
    "a command went ahead, where it is to stop" \
    bash -c 'label=row && . "$1/checks/lib.sh" && require_stopped "a command" "the words" echo "the words"' \
    run "$source_dir"

echo "-- a program that reads its input fails within the time limit, and leaves nothing"
mkdir "$tmp/reads"
printf '#!/bin/sh\n[ $# -eq 0 ] || read -r line\nexec cat %q\n' \
    "$source_dir/tests/celsgrid.out" >"$tmp/reads/celsgrid"
chmod +x "$tmp/reads/celsgrid"
expect_run "a program that reads with arguments, without them" 0 "" \
    bash "$table_test" table "$tmp/reads/celsgrid"
# ctest_folder LIMIT [CASE-LIMIT [PROGRAM]]: a CTest folder of its own,
# whose one case runs the arguments case on PROGRAM, by default the
# program that reads, within a TIMEOUT of LIMIT seconds, which CTest gives
# the case, or CASE-LIMIT.
ctest_folder() {
	rm -rf "$tmp/ctest"
	mkdir -p "$tmp/ctest"
	cat >"$tmp/ctest/CTestTestfile.cmake" <<-EOF
		add_test(reads bash [==[$table_test]==] arguments [==[${3:-$tmp/reads/celsgrid}]==])
		set_tests_properties(reads PROPERTIES TIMEOUT $1 ENVIRONMENT TEMPGRID_TIME_LIMIT=${2:-$1})
	EOF
}
# The case ends itself before the limit, and so leaves nothing in TMPDIR;
# and where its own limit is longer, CTest ends it at its TIMEOUT, killing
# it outright, which leaves its scratch folder where it made it.
mkdir "$tmp/ctest-scratch"
ctest_folder 5
start=$SECONDS
expect_run "a program that reads with arguments, in CTest" 8 "took longer than its 5 seconds" \
    TMPDIR="$tmp/ctest-scratch" ctest --test-dir "$tmp/ctest" --output-on-failure
[ $((SECONDS - start)) -lt 30 ] || bad "the case outlived its time limit of 5 seconds by far"
expect_nothing_left "a case at its time limit" "$tmp/reads/celsgrid"
left=$(ls -A "$tmp/ctest-scratch")
[ -z "$left" ] || bad "a case at its time limit left in TMPDIR: $left"
ctest_folder 5 300
mkdir "$tmp/killed-scratch" || harness_failure "mkdir $tmp/killed-scratch failed"
expect_run "a program that reads with arguments, in CTest, at its TIMEOUT" 8 "Timeout" \
    TMPDIR="$tmp/killed-scratch" ctest --test-dir "$tmp/ctest" --output-on-failure
expect_nothing_left "a case at CTest's TIMEOUT" "$tmp/reads/celsgrid"
# A program that ignores SIGTERM, which only the watchdog's SIGKILL ends;
# and one that takes half a second to clean up after SIGTERM, which the
# watchdog's second before SIGKILL gives it.
mkdir "$tmp/stubborn-reader" "$tmp/cleaning-reader" || harness_failure "mkdir of the readers failed"
# shellcheck disable=SC2016 # for the programs' shells to expand
printf '#!/bin/sh\ntrap "" TERM\n[ $# -eq 0 ] || read -r line\nexec cat %q\n' \
    "$source_dir/tests/celsgrid.out" >"$tmp/stubborn-reader/celsgrid"
# shellcheck disable=SC2016 # for the programs' shells to expand
printf '#!/bin/bash\ntrap "sleep 0.5; echo cleaned >%q; exit 1" TERM\n[ $# -eq 0 ] || { sleep 300 & wait $!; }\nexec cat %q\n' \
    "$tmp/cleaned" "$source_dir/tests/celsgrid.out" >"$tmp/cleaning-reader/celsgrid"
chmod +x "$tmp/stubborn-reader/celsgrid" "$tmp/cleaning-reader/celsgrid"
for reader in stubborn cleaning; do
	ctest_folder 20 5 "$tmp/$reader-reader/celsgrid"
	start=$SECONDS
	expect_run "a program that reads, the $reader one, in CTest" 8 "took longer than its 5 seconds" \
	    TMPDIR="$tmp/ctest-scratch" ctest --test-dir "$tmp/ctest" --output-on-failure
	[ $((SECONDS - start)) -lt 15 ] || bad "the case of the $reader program outlived its time limit of 5 seconds by far"
	expect_nothing_left "a case of the $reader program at its time limit" "$tmp/$reader-reader"
done
[ -e "$tmp/cleaned" ] ||
    bad "the program that cleans up after SIGTERM had no time to, before the watchdog's SIGKILL"
left=$(ls -A "$tmp/ctest-scratch")
[ -z "$left" ] || bad "a case of a program that ignores SIGTERM, or takes its time, left in TMPDIR: $left"

echo "-- a SIGINT to ctest's process group ends its cases at once, and leaves nothing"
ctest_folder 300
expect_interruptible "$tmp/reads/celsgrid" ctest --test-dir "$tmp/ctest"

echo "-- CTest holds each case of the project to the time limit, label and lock that its script gives"
# expect_properties BUILD TABLE SHIP CHANGELOG PACKAGE: each table case of
# BUILD has TABLE seconds, each case of what is shipped SHIP, each
# changelog case CHANGELOG and each package case PACKAGE, as its TIMEOUT
# and in its environment; each is labelled with its kind; and those that
# their script names as writing into the build folder, and they alone,
# take its lock.
expect_properties() {
	local name labels limit lock given kind rows=0
	local -A want=([table]=$2 [ship]=$3 [changelog]=$4 [package]=$5) seen=() writing=()
	for kind in ship changelog package; do
		for name in $(bash "$source_dir/tests/$kind-test.sh" --writing); do
			writing[$kind.$name]=1
		done
	done
	ctest --test-dir "$1" --show-only=json-v1 >"$tmp/tests.json" ||
	    harness_failure "ctest --show-only=json-v1 failed"
	cmake -DJSON="$tmp/tests.json" -P "$source_dir/checks/helpers/ctest-properties.cmake" \
	    >"$tmp/properties" 2>&1 || harness_failure "reading ctest's JSON failed: $(cat "$tmp/properties")"
	while read -r name labels limit lock given; do
		kind=${name%%.*}
		[ -n "${want[$kind]-}" ] || kind=table
		seen[$kind]=1
		rows=$((rows + 1))
		expect_equal "the label of $name in $1" "$labels" "$kind"
		expect_equal "the time limit of $name in $1" "${limit%.0}" "${want[$kind]}"
		expect_equal "the time limit that $name is given in $1" "$given" "${want[$kind]}"
		if [ -n "${writing[$name]-}" ]; then
			expect_equal "the lock of $name, which writes into the build folder, in $1" "$lock" build-folder
		else
			expect_equal "the lock of $name, which leaves the build folder as it is, in $1" "$lock" -
		fi
	done <"$tmp/properties"
	[ "${#seen[@]}" -eq 4 ] || harness_failure "ctest lists tests of the kinds ${!seen[*]} alone in $1"
}
quietly cmake -S "$source_dir" -B "$tmp/listed" -DTEMPGRID_PACKAGE_TESTS=ON
expect_properties "$tmp/listed" "$(bash "$table_test" --time-limit)" \
    "$(bash "$ship_test" --time-limit)" "$(bash "$source_dir/tests/changelog-test.sh" --time-limit)" \
    "$(bash "$package_test" --time-limit)"
TEMPGRID_TIME_LIMIT=7 quietly cmake -S "$source_dir" -B "$tmp/limited" -DTEMPGRID_PACKAGE_TESTS=ON
expect_properties "$tmp/limited" 7 7 7 7

echo "-- a program that exits 1 after its whole table fails the table case"
mkdir "$tmp/exits"
printf '#!/bin/sh\ncat %q\nexit 1\n' "$source_dir/tests/celsgrid.out" >"$tmp/exits/celsgrid"
chmod +x "$tmp/exits/celsgrid"
expect_run "a program that exits 1" 1 "plain run: exit status 1, expected 0" \
    bash "$table_test" table "$tmp/exits/celsgrid"

echo "-- the tests of installed programs fail where a program is missing"
mkdir -p "$tmp/none/bin" "$tmp/one/bin"
expect_run "an empty prefix" 1 "$tmp/none/bin holds none of celsgrid fahrgrid" \
    bash "$source_dir/tests/installed.sh" "$tmp/none"
[ "$(wc -l <"$out")" -eq 1 ] || bad "an empty prefix: said more than one line: $(cat "$out")"
cp "$prog" "$tmp/one/bin/celsgrid"
expect_run "a prefix with celsgrid alone" 1 "failed: fahrgrid." \
    bash "$source_dir/tests/installed.sh" "$tmp/one"
# Without mkfifo, each case fails as its harness does, with status 99.
cp "$prog" "$tmp/one/bin/fahrgrid"
expect_run "a fault of the harness in the installed tests" 1 "celsgrid.table                   FAILED" \
    PATH="$(path_without mkfifo)" bash "$source_dir/tests/installed.sh" "$tmp/one"

echo "-- the tests of installed programs hold each case to its time limit"
mkdir -p "$tmp/reading/bin"
cp "$tmp/reads/celsgrid" "$tmp/reading/bin/celsgrid"
cp "$prog" "$tmp/reading/bin/fahrgrid"
start=$SECONDS
# Held to no limit, a case would hang them: the harness gives up first.
expect_run "a program that reads its input, installed" 1 "took longer than its 3 seconds" \
    TEMPGRID_TIME_LIMIT=3 timeout 300 bash "$source_dir/tests/installed.sh" "$tmp/reading"
grep -q '^celsgrid\.arguments  *FAILED$' "$out" ||
    bad "the installed tests of a program that reads its input did not fail its arguments case: $(cat "$out")"
[ $((SECONDS - start)) -lt 200 ] || bad "the installed tests outlived their time limit by far"

echo "-- a process left behind is found"
stray=$tmp/a-stray-process
bash -c 'sleep 60; :' "$stray" </dev/null >/dev/null 2>&1 &
pid=$!
sleep 0.5
(expect_nothing_left "a stray process" "$stray"; [ "$failed" -eq 1 ]) >"$out" 2>&1 ||
    bad "expect_nothing_left did not find the process $pid: $(cat "$out")"
grep -qF "left the processes $pid" "$out" ||
    bad "expect_nothing_left did not name the process $pid: $(cat "$out")"
kill "$pid"
wait "$pid" 2>/dev/null

echo "-- a Ctrl-C of the tests of installed programs ends them at once, and leaves nothing"
# Their first case runs a program that reads its input and ignores
# SIGTERM, which only the end of its whole process group ends before its
# time limit.
mkdir -p "$tmp/scratch" "$tmp/stubborn/bin"
printf '#!/bin/sh\ntrap "" TERM\n[ $# -eq 0 ] || read -r line\nexec cat %q\n' \
    "$source_dir/tests/celsgrid.out" >"$tmp/stubborn/bin/celsgrid"
chmod +x "$tmp/stubborn/bin/celsgrid"
cp "$prog" "$tmp/stubborn/bin/fahrgrid"
[ "$(bash "$table_test" --list | head -n 1)" = arguments ] ||
    harness_failure "the first table case is not the one that runs the program with arguments"
TMPDIR=$tmp/scratch TEMPGRID_TIME_LIMIT=100 expect_interruptible "$tmp/stubborn/bin" \
    bash "$source_dir/tests/installed.sh" "$tmp/stubborn"
left=$(ls -A "$tmp/scratch")
[ -z "$left" ] || bad "a Ctrl-C of the tests of installed programs left in TMPDIR: $left"

echo "-- the tests of installed programs keep a case's scratch folder, whatever kills it, in their own"
# A case whose shell is killed outright cannot remove its scratch folder,
# which its subreaper removes then; and one killed with its subreaper
# leaves it in the installed tests' own, which goes with them, not in the
# user's TMPDIR, which most users do not set.
setsid env -u TMPDIR TEMPGRID_TIME_LIMIT=100 \
    bash "$source_dir/tests/installed.sh" "$tmp/stubborn" >"$out" 2>&1 &
installed=$!
case_pid='' scratch=''
for _ in {1..40}; do
	# The case's shell, whose standard input is the pipe in its scratch
	# folder, and not its watchdog, nor its subreaper.
	for pid in $(descendants "$installed"); do
		grep -qaF table-test.sh "/proc/$pid/cmdline" 2>/dev/null || continue
		scratch=$(readlink "/proc/$pid/fd/0") || continue
		[[ $scratch == */input ]] || continue
		case_pid=$pid
		break 2
	done
	sleep 0.25
done
[ -n "$case_pid" ] || harness_failure "the installed tests ran no case that could be killed: $(cat "$out")"
scratch=${scratch%/input}
kill -KILL "$case_pid"
sleep 2
kill -TERM -- "-$installed"
wait "$installed"
[ ! -e "$scratch" ] || bad "a case of the installed tests killed outright left its scratch folder: $scratch"
rm -rf "$scratch"
expect_nothing_left "a case of the installed tests killed outright" "$tmp/stubborn/bin"

echo "-- a case ends what it leaves running, wherever it went"
# A program that leaves processes of its own behind, whose parent is gone
# at once: one in its process group, and one in a session of its own, as
# one started on a terminal of its own may stay, which its case's
# subreaper ends, whether the program ran with a home, or with none, as
# under env -i; by the tests of installed programs, and by a case run
# alone, which ends no process group.
mkdir -p "$tmp/leaving/bin"
printf '#!/bin/sh\n(bash -c "sleep 120; :" %q </dev/null >/dev/null 2>&1 &)\n(setsid bash -c "sleep 120; :" %q </dev/null >/dev/null 2>&1 &)\nexec cat %q\n' \
    "$tmp/left-behind" "$tmp/left-behind" "$source_dir/tests/celsgrid.out" >"$tmp/leaving/bin/celsgrid"
chmod +x "$tmp/leaving/bin/celsgrid"
cp "$prog" "$tmp/leaving/bin/fahrgrid"
bash "$source_dir/tests/installed.sh" "$tmp/leaving" >"$out" 2>&1
expect_nothing_left "the tests of a program that leaves a process behind" "$tmp/left-behind"
for home in "HOME=$tmp/a-home" "-u HOME"; do
	# shellcheck disable=SC2086 # env's words
	expect_run "a case of a program that leaves a process behind, run with env $home" 0 "" \
	    env $home bash "$table_test" arguments "$tmp/leaving/bin/celsgrid"
	expect_nothing_left "a case of a program that leaves a process behind, run with env $home" \
	    "$tmp/left-behind"
done

echo "-- the checkout guard finds what a check changed"
# checked CHECKOUT WHOLE: a check of CHECKOUT's own that changes a file,
# removes another, and changes the modes of a file and of a folder, run
# in CHECKOUT as the run's own clone where WHOLE is set, else as a
# developer's checkout; it fails, and what it says is in $out.
checked() {
	cat >"$1/checks/planted.sh" <<-'EOF'
		label=planted
		. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99
		echo "A line that the check added." >>"$source_dir/README.md"
		rm "$source_dir/LICENSE"
		chmod 600 "$source_dir/HACKING.md"
		chmod 700 "$source_dir/celsgrid"
	EOF
	local clone=()
	[ -z "${2-}" ] || clone=(TEMPGRID_CLONE="$(cd "$1" && pwd -P)")
	expect_run "a check that changes its checkout, ${2:-a developer}" 1 \
	    "the check changed the checkout that it runs from" "${clone[@]}" bash "$1/checks/planted.sh"
}
clone_of "$source_dir" "$tmp/guarded"
checked "$tmp/guarded" "the clone of a run"
for entry in README.md LICENSE HACKING.md celsgrid; do
	grep -q "^    $entry: was " "$out" || bad "the checkout guard, in the run's own clone, did not name $entry: $(cat "$out")"
done
grep -q '^    LICENSE: was .*, now gone$' "$out" || bad "the checkout guard did not say that LICENSE is gone: $(cat "$out")"
rm -rf "$tmp/guarded"
clone_of "$source_dir" "$tmp/guarded"
checked "$tmp/guarded"
for entry in HACKING.md celsgrid; do
	grep -q "^    $entry: was " "$out" || bad "the checkout guard, in a developer's checkout, did not name $entry: $(cat "$out")"
done
for entry in README.md LICENSE; do
	! grep -q "^    $entry: was " "$out" ||
	    bad "the checkout guard, in a developer's checkout, named $entry, which its developer may change: $(cat "$out")"
done

echo "-- a table of mutations, each of which the case or check that should find it fails"
# A clone of the last commit, each mutation committed there in its turn,
# so that the packages are made of it, and built as its row asks.
mutant=$tmp/mutant
clone_of "$source_dir" "$mutant"

# build_mutant BUILD: the mutant's build folder, built as BUILD is: -, as
# configured, packages tested too; french, configured and built in
# French; lazy, with the packager's LDFLAGS=-Wl,-z,lazy; guarded, with
# the packager's CXXFLAGS turning the stack protector off and on again;
# execstack, with a compiler whose stack is executable by default. Made
# afresh where the last row's was another, and else built again.
built_as='' mutant_env=()
build_mutant() {
	if [ "$1" = "$built_as" ]; then
		quietly env "${mutant_env[@]}" cmake --build "$mutant/build"
		return
	fi
	local configure=(-DTEMPGRID_PACKAGE_TESTS=ON)
	built_as=$1 mutant_env=()
	case $1 in
	-) ;;
	french)
		make_locale fr_FR.UTF-8 host
		mutant_env=("${locale[@]:1}" LANGUAGE=fr)
		;;
	lazy) mutant_env=("LDFLAGS=-Wl,-z,lazy") ;;
	guarded) mutant_env=("CXXFLAGS=-fno-stack-protector -fstack-protector-strong") ;;
	execstack) configure+=(-DCMAKE_CXX_COMPILER="$tmp/fakes/execstack-g++") ;;
	*) harness_failure "no build $1 of the mutant" ;;
	esac
	echo "-- the mutant, built as $1"
	rm -rf "$mutant/build"
	quietly env "${mutant_env[@]}" cmake -S "$mutant" -B "$mutant/build" "${configure[@]}"
	quietly env "${mutant_env[@]}" cmake --build "$mutant/build"
}

# plant FILE CHANGE: the mutation that sed's CHANGE makes in FILE of the
# mutant, committed; undo takes it back.
plant() {
	sed -i "$2" "$mutant/$1"
	! git -C "$mutant" diff --quiet || harness_failure "sed '$2' changed nothing in $1"
	git -C "$mutant" -c user.name=harness -c user.email=harness@example.org commit -qam mutation
}
undo() {
	git -C "$mutant" reset -q --hard HEAD~1
}

# build_state BUILD: each entry in the folder BUILD, with its type, size
# and time, a line each, but for ctest's own records, in Testing/.
build_state() {
	(cd "$1" && find . -mindepth 1 -path ./Testing -prune -o -printf '%P\t%y %s %T@\n') | LC_ALL=C sort ||
	    harness_failure "the build folder $1 cannot be listed"
}

# unlocked_writers BUILD: each case of BUILD that takes no lock on the
# build folder, run alone, which wrote into it all the same, and what it
# wrote, a line each: what a case writes there is seen, not taken from its
# script's word. The case's own verdict is not this row's.
unlocked_writers() {
	local name labels limit lock given written
	ctest --test-dir "$1" --show-only=json-v1 >"$tmp/locks.json" ||
	    harness_failure "ctest --show-only=json-v1 failed"
	cmake -DJSON="$tmp/locks.json" -P "$source_dir/checks/helpers/ctest-properties.cmake" \
	    >"$tmp/locks" 2>&1 || harness_failure "reading ctest's JSON failed: $(cat "$tmp/locks")"
	[ -s "$tmp/locks" ] || harness_failure "ctest lists no case in $1"
	# shellcheck disable=SC2034 # read for the lock alone
	while read -r name labels limit lock given; do
		[ "$lock" = - ] || continue
		build_state "$1" >"$tmp/state.before"
		ctest --test-dir "$1" -R "^${name//./\\.}\$" >/dev/null 2>&1
		build_state "$1" >"$tmp/state.after"
		written=$(LC_ALL=C comm -3 "$tmp/state.before" "$tmp/state.after" | sed 's/^\t//' | cut -f1 |
		    LC_ALL=C sort -u | paste -sd ' ' -)
		[ -z "$written" ] || echo "$name, which takes no lock on the build folder, wrote into it: $written"
	done <"$tmp/locks"
}

# caught WHAT BY SAYING [ENVIRONMENT...]: BY, the mutant build's case of
# that name, or * for all of them, or check:NAME, checks/NAME.sh of the
# mutant, or locks, unlocked_writers of the mutant's build, or library,
# library_rows of the mutant's libraries, or ci:STEP..., the mutant's CI
# of those steps, run with the ENVIRONMENT, fails, and says each line of SAYING (fixed strings), as a
# verdict, unless SAYING says that the harness failed, as a control that
# shows nothing does; where SAYING is -, it passes.
caught() {
	local what=$1 by=$2 saying=$3 status=0 word
	shift 3
	if [[ $by == check:* ]]; then
		env "$@" bash "$mutant/checks/${by#check:}.sh" >"$out" 2>&1 || status=$?
	elif [[ $by == ci:* ]]; then
		# shellcheck disable=SC2086 # the steps, one a word
		env "$@" bash "$mutant/.ci/run" ${by#ci:} >"$out" 2>&1 || status=$?
	elif [ "$by" = locks ]; then
		unlocked_writers "$mutant/build" >"$out" 2>&1
		[ ! -s "$out" ] || status=1
	elif [ "$by" = library ]; then
		bash -c 'label=harness && . "$1/checks/lib.sh" && eval "$2" && library_rows "$3" && [ "$failed" -eq 0 ]' \
		    library "$source_dir" "$(declare -f expect_run library_rows)" "$mutant" >"$tmp/library.log" 2>&1 ||
		    status=$?
		cp "$tmp/library.log" "$out" || harness_failure "cp of $tmp/library.log failed"
	else
		local select=(-R "^$by\$")
		[ "$by" != '*' ] || select=(-j "$(nproc)")
		env "$@" ctest --test-dir "$mutant/build" "${select[@]}" --output-on-failure >"$out" 2>&1 ||
		    status=$?
		! grep -q 'No tests were found' "$out" || harness_failure "the build has no case $by"
	fi
	if [ "$saying" = - ]; then
		[ "$status" -eq 0 ] || bad "$what: $by failed: $(cat "$out")"
		return
	fi
	[ "$status" -ne 0 ] || bad "$what: $by passed: $(cat "$out")" || return
	[[ $saying == *"the harness failed"* ]] || ! grep -q 'the harness failed, not what it tests' "$out" ||
	    bad "$what: $by failed as a fault of the harness, not as a verdict: $(cat "$out")"
	while IFS= read -r word; do
		grep -qF -- "$word" "$out" || bad "$what: $by did not say '$word': $(cat "$out")"
	done <<<"$saying"
}

# The fakes of the rows: a lintian that prints nothing and an rpmlint that
# reads the control alone; a lintian that reports a tag of each level
# that only the package case's options show; an rpmlint that reports a
# warning and an error of the package itself; a lintian that leaves out
# the tag of a protection that the packager turned off; and a compiler
# whose stack is executable by default.
mkdir -p "$tmp/fakes" "$tmp/silent" "$tmp/levels" "$tmp/reports" "$tmp/untagged"
printf '#!/bin/sh\nexit 0\n' >"$tmp/silent/lintian"
# shellcheck disable=SC2016 # for the fake to expand
printf '#!/bin/sh\nfor last; do :; done\nexec %q -c "$2" "$last"\n' "$(type -P rpmlint)" \
    >"$tmp/silent/rpmlint"
cat >"$tmp/levels/lintian" <<EOF
#!/bin/sh
$(printf %q "$(type -P lintian)") "\$@"
status=\$?
case " \$* " in *" --pedantic "*) echo "P: tempgrid: a-pedantic-tag" ;; esac
case " \$* " in *" --display-info "*) echo "I: tempgrid: an-info-tag" ;; esac
case " \$* " in *" --display-experimental "*) echo "X: tempgrid: an-experimental-tag" ;; esac
exit \$status
EOF
cat >"$tmp/reports/rpmlint" <<EOF
#!/bin/sh
$(printf %q "$(type -P rpmlint)") "\$@"
status=\$?
echo "tempgrid.noarch: W: a-planted-warning"
echo "tempgrid.noarch: E: a-planted-error"
exit \$status
EOF
cat >"$tmp/untagged/lintian" <<EOF
#!/bin/sh
$(printf %q "$(type -P lintian)") "\$@" | grep -v ': hardening-no-bindnow'
EOF
printf '#!/bin/sh\nexec g++ -Wl,-z,execstack "$@"\n' >"$tmp/fakes/execstack-g++"
chmod +x "$tmp/fakes/execstack-g++" "$tmp/silent"/* "$tmp/levels/lintian" "$tmp/reports/rpmlint" \
    "$tmp/untagged/lintian"

# The unchanged tree passes every case, and writes nothing into the home
# of whoever runs them, nor into the folders that the user's XDG variables
# name there, where rpmlint's spelling would keep its words.
build_mutant -
mkdir "$tmp/untouched-home"
caught "the unchanged tree" '*' - HOME="$tmp/untouched-home" \
    XDG_CONFIG_HOME="$tmp/untouched-home/config" XDG_CACHE_HOME="$tmp/untouched-home/cache" \
    XDG_DATA_HOME="$tmp/untouched-home/data" XDG_STATE_HOME="$tmp/untouched-home/state"
left=$(ls -A "$tmp/untouched-home")
[ -z "$left" ] || bad "the cases wrote into the home of whoever ran them, or its XDG folders: $left"
# A case that takes no lock on the build folder writes nothing there.
caught "the cases that take no lock on the build folder" locks -

# The mutations, a row each: what it is; the build (build_mutant); the
# file, or - where the row changes no file; the change, as sed makes it;
# the case or check that is to fail (caught); the words that it is to say,
# a line each; and the environment of its run.
mutations=()
mutation() {
	mutations+=("$(printf '%q ' "$@")")
}
# Which cases take the lock on the build folder, where a script declares an
# installing case as leaving the folder, or its entry declares no case at
# all as writing there.
mutation "the install among the cases that leave the build folder" - tests/ship-test.sh \
    's/^leaves_build=(table-texts)$/leaves_build=(table-texts install)/' \
    locks "ship.install, which takes no lock on the build folder, wrote into it"
mutation "an entry that declares no case as writing" - tests/lib.sh \
    '/list_cases | grep -vxF -f/s/.*/\t\t:/' \
    locks "package.cpack, which takes no lock on the build folder, wrote into it"
mutation "a wrong line of a page's example" - celsgrid/celsgrid.1 's/^   100\t 212\.0$/   100\t 212.5/' \
    ship.examples "celsgrid.1: what \$ celsgrid | grep"
# A leak, which nothing can optimize away.
mutation "a leak" - celsgrid/celsgrid.cpp \
    's|^#include <cstdio>$|&\n#include <cstdlib>|; s|^\tstd::puts(|\tchar *volatile leaked = static_cast<char *>(std::malloc(16));\n\tstatic_cast<void>(leaked);\n&|' \
    celsgrid.memcheck "memcheck found errors"
mutation "the other page's footer with -rc1" - fahrgrid/fahrgrid.1 's/^\.Os tempgrid @tempgrid_version@$/&-rc1/' \
    ship.manual-footer "fahrgrid.1: the footer does not name the version"
# A table made longer, as a new developer may, and its texts left as
# they were; a count of rows, a range in the packages' description, and a
# text that names a program but no longer its range, each wrong.
# shellcheck disable=SC2016 # sed's $, the last line
mutation "a table longer than its texts say" - tests/fahrgrid.out '$a\ 320\t 160.0' \
    ship.table-texts "README.md says that fahrgrid's table has 0 to 300, where tests/fahrgrid.out has 0 to 320"
mutation "a wrong count of rows in the README" - README.md 's/ and 61 rows)/ and 62 rows)/' \
    ship.table-texts "README.md says that celsgrid's table has 62 rows, where tests/celsgrid.out has 61 rows"
mutation "a wrong range in the packages' description" - packaging/debian/control 's/from -100 to 200 in/from -100 to 250 in/' \
    ship.table-texts "packaging/debian/control says that celsgrid's table has -100 to 250, where tests/celsgrid.out has -100 to 200"
mutation "a text that names a program, but not its range" - README.md 's/prints Fahrenheit temperatures from 0 to 300 in steps of 20/prints Fahrenheit temperatures in steps of 20/' \
    ship.table-texts "README.md states no range of fahrgrid's table"
# shellcheck disable=SC2016 # CMake's, for the install to expand
mutation "an extra link in the install" - celsgrid/CMakeLists.txt \
    '$a install(CODE "file(CREATE_LINK celsgrid \\$ENV{DESTDIR}\\${CMAKE_INSTALL_PREFIX}/bin/tempgrid SYMBOLIC)")' \
    ship.install "the install holds other files than promised"
probe_says=$("$build/tests/probe") || harness_failure "the probe failed: $probe_says"
if grep -q 'fortify level 3,' <<<"$probe_says"; then
	mutation "fortify level 2 where the compiler has 3" - cmake/settings.cmake 's/set(fortify_level 3)/set(fortify_level 2)/' \
	    celsgrid.hardening "fortify-level: not at the level to be: expected level 3, the probe says:"
else
	echo "not checked: a fortify level of 2 where the compiler has 3, which this compiler has not"
fi
mutation "a linker flag of the hardening that no row checks" - cmake/settings.cmake 's/-z,relro -z,now -z,noexecstack)/-z,relro -z,now -z,noexecstack -z,separate-code)/' \
    celsgrid.hardening "cmake/settings.cmake adds -z,separate-code, whose protections no row checks"
mutation "a lintian that prints nothing" - - - package.deb "lintian did not report reading the Version" \
    PATH="$tmp/silent:$PATH"
mutation "an rpmlint that reads the control package alone" - - - package.rpm "rpmlint did not report checking" \
    PATH="$tmp/silent:$PATH"
mutation "an rpmlint filter that hides every warning" - packaging/rpmlint.toml "s|^Filters = \[\$|&\n    ' W: ',|" \
    package.rpm "rpmlint gave the control package no W"
mutation "an rpmlint filter that hides every error" - packaging/rpmlint.toml "s|^Filters = \[\$|&\n    ' E: ',|" \
    package.rpm "rpmlint gave the control package no E"
for tag in "P: tempgrid: a-pedantic-tag" "I: tempgrid: an-info-tag" "X: tempgrid: an-experimental-tag"; do
	mutation "a lintian tag of its own level, $tag" - - - package.deb "lintian: $tag" PATH="$tmp/levels:$PATH"
done
for report in "W: a-planted-warning" "E: a-planted-error"; do
	mutation "an rpmlint report of the package, $report" - - - package.rpm "rpmlint: tempgrid.noarch: $report" \
	    PATH="$tmp/reports:$PATH"
done
# The days of the changelogs in the machine's zone, which is another day
# in New York; and in the words of a user's French, which rpmbuild cannot
# read, and reports, while it makes the RPM all the same.
mutation "the changelogs' days in the machine's zone" - cmake/changelog.cmake 's/LC_ALL=C date -u -d/LC_ALL=C date -d/' \
    changelog.entries "in EST5EDT: the Debian changelog"
mutation "the changelogs' dates in French" french cmake/changelog.cmake 's/-E env LC_ALL=C date /-E env date /' \
    package.rpm "rpmbuild reported errors"
mutation "no -z noexecstack of the project's" execstack cmake/settings.cmake 's/ -z,noexecstack)$/)/' \
    celsgrid.hardening "noexecstack: the stack is executable"
mutation "a lintian that leaves out the tag of what the packager turned off" lazy - - \
    package.deb "lintian did not give hardening-no-bindnow" PATH="$tmp/untagged:$PATH"
# shellcheck disable=SC2016 # CMake's, not the shell's
mutation "the project's link flags after the packager's -z lazy" lazy cmake/settings.cmake \
    's/"${project_link_flags} ${CMAKE_EXE_LINKER_FLAGS}"/"${CMAKE_EXE_LINKER_FLAGS} ${project_link_flags}"/' \
    celsgrid.hardening "bind-now: on, where the packager's flags turned it off"
# The packager's flags turn the stack protector off, and on again: on it
# is, as the compiler takes the last of them, and so the case is to see.
# A predicate that finds the protection wherever it looks is caught by its
# control, the probe built alone without the flag.
mutation "the packager's last word on the stack protector" guarded - - celsgrid.hardening -
mutation "a predicate of the stack protector that always finds it" guarded tests/lib-elf.sh \
    's/^is_stack_guarded() {$/&\n\treturn 0/' \
    celsgrid.hardening "the harness failed, not what it tests: the probe built alone with -fstack-protector shows what -fstack-protector-strong would give"
# The documents and the libraries' list of helpers: two markers repeated
# far from their first, in another document; the rows of four helpers of
# tests/lib.sh, and one of tests/lib-shipped.sh, gone from tests/README;
# and a predicate that prints.
# shellcheck disable=SC2016 # sed's $, the last line
mutation "two markers repeated in another document" - HACKING.md \
    '$a\\n<!-- command: test -->\n```sh\ntrue\n```\n\n<!-- command: install as root -->\n```sh\ntrue\n```' \
    check:documents $'more than one block as the command test\nmore than one block as the command install as root'
mutation "helpers of the libraries that tests/README does not list" - tests/README \
    '/^    \(fail\|bad\|harness_failure\|run\|expect_files\)  /d' check:documents \
    $'does not list fail below tests/lib.sh\ndoes not list bad below tests/lib.sh\ndoes not list harness_failure below tests/lib.sh\ndoes not list run below tests/lib.sh\ndoes not list expect_files below tests/lib-shipped.sh'
mutation "a predicate that prints" - tests/lib.sh 's/^is_emulated() {$/&\n\techo "maybe"/' \
    check:documents "tests/lib.sh: is_emulated prints"
mutation "a helper listed below a library that has none such" - tests/README \
    '/^    fail                 stops the case/a\    no_such_helper       a helper that no library has' \
    check:documents "tests/README lists no_such_helper below tests/lib.sh, which has no such helper"
mutation "an expect_ helper that reports no row" - tests/lib.sh '/^expect_equal() {$/,/^}$/s/|| bad /|| echo /' \
    check:documents "tests/lib.sh: expect_equal does not keep the rule of its name"
mutation "a require_ helper that stops nothing" - checks/lib.sh '/^require_root() {$/,/^}$/s/|| fail /|| echo /' \
    check:documents "checks/lib.sh: require_root does not keep the rule of its name"
# The source packages: a SOURCE_DATE_EPOCH of the caller's ignored, and the
# modes of debian/ left as the configure's umask made them.
# shellcheck disable=SC2016 # sed's patterns of the shell's words
mutation "the caller's SOURCE_DATE_EPOCH ignored" - packaging/source-date.sh \
    's/\${SOURCE_DATE_EPOCH:-\(\$(git [^)]*)\)}/\1/' \
    package.dsc "the times of the debian.tar.xz's files, under SOURCE_DATE_EPOCH=1700000000"
# shellcheck disable=SC2016 # sed's patterns of the shell's words
mutation "the modes of debian/ as the configure made them" - packaging/source-package.sh \
    's/^\tchmod -R a+rX,go-w "\$debian"$/\t:/' \
    package.dsc $'whose copyright file is its configurer\'s alone wrote other bytes of\n.debian.tar.xz'

# CI runs each step, whichever failed before it, and names each that
# failed, with what failed in it: here a line of a script that both the
# linter of the shell and git's check of whitespace find fault with.
if type -P clang-format shellcheck >/dev/null; then
	# shellcheck disable=SC2016 # the script's own words
	mutation "a script that two steps of CI find fault with" - checks/cross.sh \
	    's/^label=cross$/&\necho $1   /' ci:"format shellcheck" \
	    $'ci: the step format failed: checks/cross.sh:\nci: the step shellcheck failed: In checks/cross.sh line\nCI failed, in the steps format shellcheck'
else
	echo "not checked: that CI runs each step, whichever failed before it, as clang-format or shellcheck is missing"
fi

# The libraries' own failing: a row that fails, whose failure its case or
# check forgets, by the end or by a skip; and a check that keeps what its
# tools write in the caller's home.
mutation "a bad that counts no failure" - tests/lib.sh '/^bad() {$/,/^}$/s/^\tfailed=1$/\t:/' \
    library $'a case whose row failed, and that then ends: exit status 0\na check whose row failed, and that then ends: exit status 0'
# shellcheck disable=SC2016 # sed's patterns of the shell's words
mutation "a skip that forgets the rows that failed before it" - tests/lib.sh \
    '/^skip() {$/,/^}$/s/^\t\[ "\$failed" -eq 0 \] || exit 1$/\t:/' \
    library "a case whose row failed, and that then skips: exit status 77"
# shellcheck disable=SC2016 # sed's patterns of the shell's words
mutation "a check's end that forgets a failing row" - checks/lib.sh \
    's/^\t\[ "\$failed" -eq 0 \] || \[ "\$status" -ne 0 \] || status=1$/\t:/' \
    library "a check whose row failed, and that then ends: exit status 0"
# shellcheck disable=SC2016 # sed's pattern of the shell's words
mutation "a check in the home of whoever runs it" - checks/lib.sh 's/^export HOME=\$tmp\/check-home$/:/' \
    library "a check, or CI's clone, wrote into the home of whoever ran it: written"

for row in "${mutations[@]}"; do
	eval "set -- $row"
	what=$1 as=$2 file=$3 change=$4 by=$5 saying=$6
	shift 6
	[ "$file" = - ] || plant "$file" "$change"
	[[ $by == check:* || $by == ci:* || $by == library ]] || build_mutant "$as"
	caught "$what" "$by" "$saying" "$@"
	[ "$file" = - ] || undo
done

left=$(ls -A "$TMPDIR")
[ -z "$left" ] || bad "the rows left in the TMPDIR of whoever runs them: $left"
[ "$failed" -eq 0 ] || exit 1
echo "harness: the harness checks what it claims to"
