#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the test harness itself, where a fault of its own would let the
# suite pass without checking: the facts file holds each value as it was
# given, and one that does not parse fails the case at once; a strict run
# fails where a tool is missing, naming it, where a plain one skips; each
# script of cases shows its usage on a wrong command line, and runs from
# any folder; a program that reads its input, which would hang a user at a
# terminal, fails its case within the time limit, and a SIGINT ends it; a
# fault of the harness in a subshell ends the case with status 99; the
# tests of installed programs fail where one is missing; and wrong builds,
# and checkers that read nothing, each fail the case that should find them.
# usage: harness.sh
# Every row runs, and each that fails is reported: no set -e.
set -uo pipefail
label=harness
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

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

echo "-- a strict run fails where a tool is missing"
no_strace=$(path_without strace)
expect_run "strict, without strace" 1 "strace is needed and missing" \
    PATH="$no_strace" TEMPGRID_STRICT=1 bash "$table_test" one-write "$prog" "$build"
expect_run "not strict, without strace" 77 "skipped: strace is missing" \
    PATH="$no_strace" bash "$table_test" one-write "$prog" "$build"
# The library's wrapper of lintian is no lintian.
expect_run "a package case, not strict, without lintian" 77 "skipped: lintian is missing" \
    PATH="$(path_without lintian)" bash "$package_test" deb "$build" Release

echo "-- each script of cases has one entry"
expect_run "ship-test.sh without its build" 2 "usage: ship-test.sh CASE BUILD-DIR CONFIG" \
    bash "$ship_test" install
expect_run "table-test.sh without arguments" 2 "usage: table-test.sh CASE PROGRAM [BUILD-DIR]" \
    bash "$table_test"
expect_run "an unknown case" 2 "no case no-such-case" bash "$table_test" no-such-case "$prog"
expect_run "the table cases" 0 "file-size-limit" bash "$table_test" --list
expect_run "the package cases" 0 "cpack" bash "$package_test" --list
# shellcheck disable=SC2016 # for the shell started to expand
expect_run "a table case from tests/" 0 "" \
    bash -c 'cd "$1" && bash table-test.sh table "$2" "$3"' run "$source_dir/tests" "$prog" "$build"
# shellcheck disable=SC2016 # for the shell started to expand
expect_run "a case of what is shipped from /" 0 "" \
    bash -c 'cd / && bash "$1" install "$2" Release' run "$ship_test" "$build"

echo "-- a fault of the harness in a subshell ends the script, with status 99"
# shellcheck disable=SC2016 # for the shell started to expand
for form in 'x=$(harness_failure inner)' 'harness_failure inner | cat' \
    'for x in $(harness_failure inner); do :; done' '! has_stack_probes /bin/true' \
    'for prog in $(tests_dir=$tmp programs); do :; done'; do
	expect_run "a fault of the harness in: $form" 99 "the harness failed, not what it tests" \
	    bash -c 'label=fault && . "$1/lib.sh" && . "$1/lib-hardening.sh" && tempgrid_cxx=c++ &&
		eval "$2"; echo "went on after: $2"' run "$source_dir/tests" "$form"
done

echo "-- a program that reads its input fails within the time limit"
mkdir "$tmp/reads"
printf '#!/bin/sh\n[ $# -eq 0 ] || read -r line\nexec cat %q\n' \
    "$source_dir/tests/celsgrid.out" >"$tmp/reads/celsgrid"
chmod +x "$tmp/reads/celsgrid"
expect_run "a program that reads with arguments, without them" 0 "" \
    bash "$table_test" table "$tmp/reads/celsgrid"
# A CTest folder of its own, whose one case runs the arguments case on the
# program that reads, within a time limit of LIMIT seconds.
ctest_folder() {
	mkdir -p "$tmp/ctest"
	cat >"$tmp/ctest/CTestTestfile.cmake" <<-EOF
		add_test(reads bash [==[$table_test]==] arguments [==[$tmp/reads/celsgrid]==])
		set_tests_properties(reads PROPERTIES TIMEOUT $1)
	EOF
}
ctest_folder 5
start=$SECONDS
expect_run "a program that reads with arguments, in CTest" 8 "Timeout" \
    ctest --test-dir "$tmp/ctest" --output-on-failure
[ $((SECONDS - start)) -lt 30 ] || bad "the case outlived its time limit of 5 seconds by far"
expect_nothing_left "a case at its time limit" "$tmp/reads/celsgrid"

echo "-- a SIGINT to ctest's process group ends its cases at once, and leaves nothing"
ctest_folder 300
expect_interruptible "$tmp/reads/celsgrid" ctest --test-dir "$tmp/ctest"

echo "-- CTest holds each case of the project to the time limit that its script gives"
cat >"$tmp/timeouts.cmake" <<'EOF'
# Each test of ctest's JSON, its LABELS and its TIMEOUT, a line each.
file(READ "${JSON}" json)
string(JSON count LENGTH "${json}" tests)
math(EXPR last "${count} - 1")
foreach(test RANGE ${last})
	string(JSON name GET "${json}" tests ${test} name)
	set(timeout none)
	set(labels none)
	string(JSON properties ERROR_VARIABLE none GET "${json}" tests ${test} properties)
	if(NOT none)
		string(JSON properties_count LENGTH "${properties}")
		math(EXPR properties_last "${properties_count} - 1")
		foreach(property RANGE ${properties_last})
			string(JSON property_name GET "${properties}" ${property} name)
			if(property_name STREQUAL TIMEOUT)
				string(JSON timeout GET "${properties}" ${property} value)
			elseif(property_name STREQUAL LABELS)
				string(JSON labels GET "${properties}" ${property} value)
				string(REGEX REPLACE "[][\" \n\t]" "" labels "${labels}")
			endif()
		endforeach()
	endif()
	message(NOTICE "${name} ${labels} ${timeout}")
endforeach()
EOF
# expect_time_limits BUILD TABLE SHIP PACKAGE: each table case of BUILD has
# TABLE seconds, each case of what is shipped SHIP, each package case
# PACKAGE, and each is labelled with its kind.
expect_time_limits() {
	local name labels limit kind rows=0
	local -A want=([table]=$2 [ship]=$3 [package]=$4) seen=()
	ctest --test-dir "$1" --show-only=json-v1 >"$tmp/tests.json" ||
	    harness_failure "ctest --show-only=json-v1 failed"
	cmake -DJSON="$tmp/tests.json" -P "$tmp/timeouts.cmake" >"$tmp/timeouts" 2>&1 ||
	    harness_failure "reading ctest's JSON failed: $(cat "$tmp/timeouts")"
	while read -r name labels limit; do
		kind=${name%%.*}
		[ -n "${want[$kind]-}" ] || kind=table
		seen[$kind]=1
		rows=$((rows + 1))
		expect_equal "the label of $name in $1" "$labels" "$kind"
		expect_equal "the time limit of $name in $1" "${limit%.0}" "${want[$kind]}"
	done <"$tmp/timeouts"
	[ "${#seen[@]}" -eq 3 ] || harness_failure "ctest lists tests of the kinds ${!seen[*]} alone in $1"
}
quietly cmake -S "$source_dir" -B "$tmp/listed" -DTEMPGRID_PACKAGE_TESTS=ON
expect_time_limits "$tmp/listed" "$(bash "$table_test" --time-limit)" \
    "$(bash "$ship_test" --time-limit)" "$(bash "$package_test" --time-limit)"
TEMPGRID_TIME_LIMIT=7 quietly cmake -S "$source_dir" -B "$tmp/limited" -DTEMPGRID_PACKAGE_TESTS=ON
expect_time_limits "$tmp/limited" 7 7 7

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

echo "-- wrong builds, which the case that should find each fails, naming the row"
# A clone of the last commit, each fault committed there in its turn, so
# that the packages are made of it, and then undone.
mutant=$tmp/mutant
clone_of "$source_dir" "$mutant"
fresh_build "$mutant" "$mutant/build" -DTEMPGRID_PACKAGE_TESTS=ON
# caught WHAT CASE TEXT [ENVIRONMENT...]: the case CASE of the build, run
# with the ENVIRONMENT, fails, and says TEXT (a fixed string).
caught() {
	local what=$1 case=$2 text=$3 status=0
	shift 3
	env "$@" ctest --test-dir "$mutant/build" -R "^$case\$" --output-on-failure >"$out" 2>&1 ||
	    status=$?
	! grep -q 'No tests were found' "$out" || harness_failure "the build has no case $case"
	[ "$status" -ne 0 ] || bad "$what: $case passed: $(cat "$out")"
	grep -qF -- "$text" "$out" || bad "$what: $case did not say '$text': $(cat "$out")"
}
# fault FILE SED: the fault that sed's SED makes in FILE of the clone,
# committed and built.
fault() {
	sed -i "$2" "$mutant/$1"
	git -C "$mutant" diff --quiet && harness_failure "sed '$2' changed nothing in $1"
	git -C "$mutant" -c user.name=harness -c user.email=harness@example.org commit -qam fault
	quietly cmake --build "$mutant/build"
}
undo() {
	git -C "$mutant" reset -q --hard HEAD~1
	quietly cmake --build "$mutant/build"
}
fault celsgrid/celsgrid.1 's/^   100\t 212\.0$/   100\t 212.5/'
caught "a wrong line of a page's example" ship.examples "celsgrid.1: what \$ celsgrid | grep"
undo
# A leak, which nothing can optimize away.
fault celsgrid/celsgrid.cpp 's|^#include <cstdio>$|&\n#include <cstdlib>|; s|^\tstd::puts(|\tchar *volatile leaked = static_cast<char *>(std::malloc(16));\n\tstatic_cast<void>(leaked);\n&|'
caught "a leak" celsgrid.memcheck "memcheck found errors"
undo
fault fahrgrid/fahrgrid.1 's/^\.Os tempgrid @tempgrid_version@$/&-rc1/'
caught "the other page's footer with -rc1" ship.manual-footer "fahrgrid.1: the footer does not name the version"
undo
# A table made longer, as a new developer may, and its texts left as
# they were.
# shellcheck disable=SC2016 # sed's $, the last line
fault tests/fahrgrid.out '$a\ 320\t 160.0'
caught "a table longer than its texts say" ship.table-texts "README.md says that fahrgrid's table has 0 to 300, where tests/fahrgrid.out has 0 to 320"
undo
# shellcheck disable=SC2016 # CMake's, for the install to expand
fault celsgrid/CMakeLists.txt '$a install(CODE "file(CREATE_LINK celsgrid \\$ENV{DESTDIR}\\${CMAKE_INSTALL_PREFIX}/bin/tempgrid SYMBOLIC)")'
caught "an extra link in the install" ship.install "the install holds other files than promised"
undo
if "$mutant/build/tests/probe" | grep -q 'fortify level 3,'; then
	fault cmake/settings.cmake 's/set(fortify_level 3)/set(fortify_level 2)/'
	caught "fortify level 2 where the compiler has 3" celsgrid.hardening "fortify-level: not at the level to be"
	undo
else
	echo "not checked: a fortify level of 2 where the compiler has 3, which this compiler has not"
fi
mkdir "$tmp/fakes"
printf '#!/bin/sh\nexit 0\n' >"$tmp/fakes/lintian"
# shellcheck disable=SC2016 # for the fake to expand
printf '#!/bin/sh\nfor last; do :; done\nexec %q -c "$2" "$last"\n' "$(type -P rpmlint)" \
    >"$tmp/fakes/rpmlint"
chmod +x "$tmp/fakes/lintian" "$tmp/fakes/rpmlint"
caught "a lintian that prints nothing" package.deb "lintian did not report reading the Version" \
    PATH="$tmp/fakes:$PATH"
caught "an rpmlint that reads the control package alone" package.rpm "rpmlint did not report checking" \
    PATH="$tmp/fakes:$PATH"
fault packaging/rpmlint.toml "s|^Filters = \[\$|&\n    ' W: ',|"
caught "an rpmlint filter that hides every warning" package.rpm "rpmlint gave the control package no W"
undo
fault packaging/rpmlint.toml "s|^Filters = \[\$|&\n    ' E: ',|"
caught "an rpmlint filter that hides every error" package.rpm "rpmlint gave the control package no E"
undo
# A lintian that reports a tag of each level that only the options of the
# package case show: that case must see and report each.
cat >"$tmp/fakes/lintian" <<EOF
#!/bin/sh
$(printf %q "$(type -P lintian)") "\$@"
status=\$?
case " \$* " in *" --pedantic "*) echo "P: tempgrid: a-pedantic-tag" ;; esac
case " \$* " in *" --display-info "*) echo "I: tempgrid: an-info-tag" ;; esac
case " \$* " in *" --display-experimental "*) echo "X: tempgrid: an-experimental-tag" ;; esac
exit \$status
EOF
for tag in "P: tempgrid: a-pedantic-tag" "I: tempgrid: an-info-tag" "X: tempgrid: an-experimental-tag"; do
	caught "a lintian tag of its own level, $tag" package.deb "lintian: $tag" PATH="$tmp/fakes:$PATH"
done
# An rpmlint that reports a warning and an error of the package itself:
# the case must count each.
mkdir "$tmp/reports"
cat >"$tmp/reports/rpmlint" <<EOF
#!/bin/sh
$(printf %q "$(type -P rpmlint)") "\$@"
status=\$?
echo "tempgrid.noarch: W: a-planted-warning"
echo "tempgrid.noarch: E: a-planted-error"
exit \$status
EOF
chmod +x "$tmp/reports/rpmlint"
for report in "W: a-planted-warning" "E: a-planted-error"; do
	caught "an rpmlint report of the package, $report" package.rpm "rpmlint: tempgrid.noarch: $report" \
	    PATH="$tmp/reports:$PATH"
done
# The changelogs' dates in the words of a user's French, which rpmbuild
# cannot read, and reports, while it makes the RPM all the same.
fault cmake/changelog.cmake 's/-E env LC_ALL=C date /-E env date /'
make_locale fr_FR.UTF-8 host
quietly "${locale[@]}" LANGUAGE=fr cmake -S "$mutant" -B "$mutant/build"
caught "the changelogs' dates in French" package.rpm "rpmbuild reported errors"
undo
echo "-- no -z noexecstack under a compiler whose stack is executable by default"
printf '#!/bin/sh\nexec g++ -Wl,-z,execstack "$@"\n' >"$tmp/fakes/execstack-g++"
chmod +x "$tmp/fakes/execstack-g++"
fault cmake/settings.cmake 's/ -z,noexecstack)$/)/'
fresh_build "$mutant" "$mutant/build" -DCMAKE_CXX_COMPILER="$tmp/fakes/execstack-g++"
caught "no -z noexecstack of the project's" celsgrid.hardening "noexecstack: the stack is executable"
undo

echo "-- the packager's link flags after the project's"
# shellcheck disable=SC2016 # CMake's, not the shell's
fault cmake/settings.cmake 's/"${project_link_flags} ${CMAKE_EXE_LINKER_FLAGS}"/"${CMAKE_EXE_LINKER_FLAGS} ${project_link_flags}"/'
LDFLAGS="-Wl,-z,lazy" fresh_build "$mutant" "$mutant/build" -DTEMPGRID_PACKAGE_TESTS=ON
caught "the project's link flags after the packager's -z lazy" celsgrid.hardening \
    "bind-now: on, where the packager's flags turned it off"
undo

echo "-- the packager's last word on a protection, and a predicate that always finds it"
# The packager's flags turn the stack protector off, and on again: on it
# is, as the compiler takes the last of them, and so the case is to see.
CXXFLAGS="-fno-stack-protector -fstack-protector-strong" fresh_build "$mutant" "$mutant/build"
ctest --test-dir "$mutant/build" -R '^celsgrid\.hardening$' --output-on-failure >"$out" 2>&1 ||
    bad "the hardening case did not take the packager's last word on the stack protector: $(cat "$out")"
# A predicate that finds the protection wherever it looks is caught by its
# control, the probe built alone without the flag.
fault tests/lib-elf.sh 's/^is_stack_guarded() {$/&\n\treturn 0/'
caught "a predicate of the stack protector that always finds it" celsgrid.hardening \
    "the probe built alone with -fstack-protector shows what -fstack-protector-strong would give"

[ "$failed" -eq 0 ] || exit 1
echo "harness: the harness checks what it claims to"
