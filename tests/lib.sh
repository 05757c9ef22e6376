# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# The shell library of the test cases: one way to fail, to skip and to report
# a failing row, a scratch folder, the programs under test and the tools that
# a case needs, the facts of the build, and the entry of a script of cases.
# The sourcing script sets $label, which names it in what it reports.

tests_dir=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd) || exit 99
# shellcheck disable=SC2034 # for the sourcing scripts
source_dir=$(dirname -- "$tests_dir")
# shellcheck source=../tests/lib-documents.sh # relative to each sourcing script's folder
. "$tests_dir/lib-documents.sh" || exit 99

# fail MESSAGE: the case cannot go on, and fails at once.
fail() {
	# shellcheck disable=SC2154 # the sourcing script sets it
	printf '%s: %s\n' "$label" "$*" >&2
	exit 1
}

# harness_failure MESSAGE: the test's own machinery failed (a scratch file
# that could not be made, a fixture that is missing, a checker that did not
# run), which says nothing of what it tests; the case fails at once, and
# says so, on the standard error that the script was given, whatever its
# caller redirects around it. Called in a subshell (a command
# substitution, a pipeline, the words of a loop), it signals the script's
# own shell, which ends with the same status, rather than leaving the
# subshell's failure to read as a verdict.
exec {harness_stderr}>&2
trap 'exit 99' USR1
harness_failure() {
	printf '%s: the harness failed, not what it tests: %s\n' "$label" "$*" >&"$harness_stderr"
	[ "$BASHPID" = "$$" ] || kill -USR1 "$$"
	exit 99
}

# bad MESSAGE: one row of a case failed. The case goes on with its other
# rows, so that it reports every row that fails, and fails when it ends.
# bad returns 1, so that a caller can leave its row with
# "TEST || bad MESSAGE || return".
failed=0
bad() {
	printf '%s: %s\n' "$label" "$*" >&2
	failed=1
	return 1
}

# skip REASON: CTest reports the case as skipped, not passed; the reason
# goes to TEMPGRID_SKIPPED too, which ctest shows at the end
# (tests/skipped.sh). A case whose earlier rows failed fails, whatever it
# could not check later.
skip() {
	[ "$failed" -eq 0 ] || exit 1
	echo "skipped: $*"
	[ -z "${TEMPGRID_SKIPPED:-}" ] || printf '%s: %s\n' "$label" "$*" >>"$TEMPGRID_SKIPPED"
	exit 77
}

# missing WHAT: something needed is not on this machine. The case is
# skipped, but TEMPGRID_STRICT=1, which the project's own runs set, makes
# it a failure: there every tool is meant to be installed.
missing() {
	[ "${TEMPGRID_STRICT:-}" != 1 ] || fail "$* is needed and missing"
	skip "$* is missing"
}

# unavailable REASON: what the case needs cannot be had here, for REASON;
# skipped, or failed where TEMPGRID_STRICT=1, as with missing.
unavailable() {
	[ "${TEMPGRID_STRICT:-}" != 1 ] || fail "the case cannot run: $*"
	skip "$*"
}

# need TOOL...: each TOOL is a program on PATH, and one that this machine
# runs: an executable built for another machine, such as a cross build's
# dependency that its recipe did not name for the build machine, runs only
# where binfmt hands it to an emulator, and where it does not, the case
# cannot run, and says why.
need() {
	local tool path status
	for tool; do
		path=$(type -P "$tool") || missing "$tool"
		is_foreign_executable "$path" || continue
		status=0
		"$path" --version </dev/null >/dev/null 2>&1 || status=$?
		[ "$status" -ne 126 ] ||
		    unavailable "$path is an executable of another machine than this one, which does not run it"
	done
}

# is_foreign_executable FILE: FILE is an ELF file for another machine, or
# of another class, than the shell that runs this: their ELF headers
# differ in their class, byte order or machine (bytes 5, 6, 19 and 20).
is_foreign_executable() {
	local own file
	own=$(od -An -tx1 -j4 -N2 "$BASH" && od -An -tx1 -j18 -N2 "$BASH") || return 1
	[ "$(od -An -c -N4 "$1" 2>/dev/null | tr -d ' ')" = '177ELF' ] || return 1
	file=$(od -An -tx1 -j4 -N2 "$1" && od -An -tx1 -j18 -N2 "$1")
	[ "$file" != "$own" ]
}

# A folder of the script's own, which goes when it ends, read-only parts and
# all, also when a signal ends it: a Ctrl-C, or the SIGTERM of a time
# limit; $out and $err take what a command prints. A case's is its
# subreaper's, which removes it once all that the case started has ended
# (run_cases).
tmp=
remove_scratch() {
	[ -n "$tmp" ] && [ -z "$reaped" ] || return 0
	chmod -R u+w "$tmp" 2>/dev/null
	rm -rf "$tmp"
}
trap remove_scratch EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
reaped=${TEMPGRID_SCRATCH-}
unset TEMPGRID_SCRATCH
if [ -n "$reaped" ]; then
	tmp=$reaped
else
	tmp=$(mktemp -d) || harness_failure "mktemp -d failed"
fi
out=$tmp/out err=$tmp/err

# The output of these tools is read, so they speak the C locale whatever
# the caller's (gettext ignores LANGUAGE there). The programs under test
# keep the environment that each case gives them. env sets the locale for
# the tool alone: bash, given it for a command of its own, would go back
# to the caller's after it, and warn on stderr of one that this machine
# lacks.
for tool in readelf mandoc rpmlint dpkg-deb dpkg-parsechangelog; do
	eval "$tool() { env LC_ALL=C $tool \"\$@\"; }"
done
# rpm opens its database, and its keyring there, to read a package file
# too: a Debian system has none since rpm 4.20, so an empty one of the
# script's own, which rpm makes, stands for it.
rpm() { env LC_ALL=C rpm --dbpath "$tmp/rpmdb" "$@"; }
# lintian leaves a scratch file of its own in TMPDIR, here the script's.
lintian() { env LC_ALL=C TMPDIR="$tmp" lintian "$@"; }
# man-db's sandbox of seccomp filters kills a child that a preloaded
# library, such as libfaketime, makes call what the filters forbid; man
# then runs its children unsandboxed, as it does where seccomp is missing.
man() {
	env LC_ALL=C ${LD_PRELOAD:+MAN_DISABLE_SECCOMP=1} man "$@"
}
# The build's own, which disassembles the target's code.
objdump() { env LC_ALL=C "${tempgrid_objdump:-objdump}" "$@"; }
# script runs its command in SHELL, or, where that is unset, as in env -i,
# in the user's login shell (util-linux 2.42), which for a user such as
# nobody is nologin; the cases write their commands for bash. The shell on
# the terminal speaks C, lest it warn there of a locale that this machine
# lacks; what it runs is given its locale by the case.
script() { env LC_ALL=C SHELL="$BASH" script "$@"; }

# programs: the name of each program, one a line. The programs are those
# whose table is in tests/NAME.out; what a build makes and an install holds
# is checked against them, not against the build's own record.
programs() {
	local file
	for file in "$tests_dir"/*.out; do
		[ -f "$file" ] || harness_failure "tests/ holds no table NAME.out"
		file=${file##*/}
		printf '%s\n' "${file%.out}"
	done
}

# need_strace: strace is here and allowed to trace, which a sandbox, or a
# tracer of this very shell, can forbid. The reason shown is strace's word
# on the ptrace call that was refused, which comes before its complaints
# about what followed.
need_strace() {
	need strace
	local log=$tmp/can-trace.log reason
	if ! strace -qq -o "$tmp/can-trace" true 2>"$log" ||
	    ! grep -q '^exit_group(0)' "$tmp/can-trace"; then
		reason=$(grep -m 1 'ptrace(' "$log" || head -n 1 "$log")
		missing "permission to trace (${reason:-strace traced nothing and said nothing})"
	fi
}

# A traced program cannot run LeakSanitizer, so what strace runs runs
# without a sanitized build's leak check, in strace_environment, which a
# command that starts strace itself also gives it.
strace_environment=ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
strace() { env "$strace_environment" strace "$@"; }

# need_terminal: script can open a pseudo-terminal, which a build root
# without /dev/pts cannot.
need_terminal() {
	need script stty
	local tty reason
	tty=$(script -qec tty /dev/null </dev/null 2>"$tmp/script.log")
	if [[ $tty != /dev/* ]]; then
		reason=$(head -n 1 "$tmp/script.log")
		missing "a pseudo-terminal (${reason:-script gave no terminal but: $tty})"
	fi
}

# is_emulated: the build's programs are for another machine than this one,
# which runs them under the build's emulator or, where the build names
# none, as a Debian cross build does not, through binfmt if at all.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
is_emulated() {
	[ "${#tempgrid_emulator[@]}" -gt 0 ] || [ "${tempgrid_crosscompiling-}" = TRUE ]
}

# need_runnable: the build's programs run here: under the build's
# emulator, which is then on PATH, or, for another machine and with no
# emulator named, where binfmt runs them, as the probe shows.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
need_runnable() {
	if [ "${#tempgrid_emulator[@]}" -gt 0 ]; then
		need "${tempgrid_emulator[0]}"
	elif is_emulated; then
		local status=0
		"${TEMPGRID_PROBE:?names the probe}" </dev/null >/dev/null 2>"$tmp/runnable.log" ||
		    status=$?
		if [ "$status" -eq 126 ] || [ "$status" -eq 127 ]; then
			unavailable "the programs are built for another machine, $tempgrid_processor, which this one runs only under an emulator or through binfmt; the build names no emulator (CMAKE_CROSSCOMPILING_EMULATOR), and binfmt does not run them: $(head -n 1 "$tmp/runnable.log")"
		fi
	fi
}

# run COMMAND...: runs it with standard error to $err, and sets $status.
# Standard output is the caller's to direct.
run() {
	"$@" 2>"$err"
	status=$?
}

# errors_first LOG: a tool's LOG, as a row quotes it: first the lines where
# a tool says that it failed, in its own words (error:, E:, CMake Error),
# then the whole of it, so that a long log does not bury its cause.
errors_first() {
	local errors
	errors=$(grep -E '(^|[^[:alnum:]_-])error: |^E: |^CMake Error' "$1")
	[ -z "$errors" ] || printf 'its errors:\n%s\nits log:\n' "$errors"
	cat "$1"
}

# expect_table ROW EXPECTED: in ROW, the last run printed exactly EXPECTED
# into $out, silently and with status 0; each difference is a failure of
# ROW.
expect_table() {
	[ "$status" -eq 0 ] || bad "$1: exit status $status, expected 0"
	[ ! -s "$err" ] || bad "$1: wrote to stderr, expected nothing: $(cat "$err")"
	cmp -s "$2" "$out" || bad "$1: output differs from ${2##*/} (< expected, > seen):
$(diff "$2" "$out")"
}

# expect_no_search_path ELF: ELF searches no folder of its own for shared
# libraries (no RPATH or RUNPATH), as Debian's policy and Fedora's ask.
expect_no_search_path() {
	local dynamic paths
	dynamic=$(readelf -d "$1" 2>&1) || bad "readelf cannot read the dynamic section of $1: $dynamic" || return
	paths=$(grep -E '\((RPATH|RUNPATH)\)' <<<"$dynamic")
	[ -z "$paths" ] || bad "$1 has a search path for libraries: $paths"
}

# expect_equal WHAT SEEN EXPECTED: WHAT, as seen, is what was expected.
expect_equal() {
	[ "$2" = "$3" ] || bad "$1 is '$2', expected '$3'"
}

# expect_stopped WHAT WHY SAID: the command of WHAT, which exited with
# $status and said SAID, stopped, saying WHY (a fixed string) in its
# message, unfolded.
expect_stopped() {
	local said
	said=$(unfolded <<<"$3")
	if [ "$status" -eq 0 ] || ! grep -qF -- "$2" <<<"$said"; then
		bad "$1: expected to stop, saying '$2'; saw status $status: $3"
	fi
}

# facts BUILD-DIR: the facts that CMake wrote of the build, as tempgrid_*
# (cmake/facts.cmake). They are out of the linter's sight, so a script that
# reads them turns its check of unassigned variables off.
facts() {
	local file=$1/tempgrid-facts.sh
	[ -f "$file" ] || fail "$1 is not a configured build: it has no tempgrid-facts.sh"
	bash -n "$file" 2>"$tmp/facts.log" ||
	    harness_failure "$file does not parse: $(cat "$tmp/facts.log")"
	# shellcheck source=/dev/null
	. "$file" || harness_failure "$file failed"
}

# make_locale NAME [host]: $locale becomes the environment of the locale
# NAME (de_DE.UTF-8, say), compiled from glibc's sources into the scratch
# folder for the machine that runs the programs, which, under an emulator,
# may have another byte order than this one, or with host, for this one. A
# minimal build root has localedef without the sources that it compiles.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
make_locale() {
	local order=() source folder
	need localedef
	for source in "locales/${1%%.*}" "charmaps/${1#*.}"; do
		compgen -G "/usr/share/i18n/$source*" >/dev/null ||
		    missing "the locale source /usr/share/i18n/$source (Debian's locales)"
	done
	folder=$tmp/locales-${2:-target}
	if [ "${2-}" != host ] && [ "${#tempgrid_emulator[@]}" -gt 0 ]; then
		order=(--little-endian)
		[ "$tempgrid_byte_order" != BIG_ENDIAN ] || order=(--big-endian)
	fi
	mkdir -p "$folder"
	# localedef fails on what it only warns of, such as the sources' own
	# inconsistencies, where the locale it compiled is whole.
	localedef "${order[@]}" -i "${1%%.*}" -f "${1#*.}" "$folder/$1" \
	    >"$tmp/localedef.log" 2>&1
	[ -d "$folder/$1" ] ||
	    harness_failure "localedef did not compile $1: $(cat "$tmp/localedef.log")"
	# shellcheck disable=SC2034 # for the caller
	locale=(env LOCPATH="$folder" LANG="$1" LC_ALL="$1")
}

# descendants PID: the processes that PID started, and those that they
# started, one a line, as /proc gives them at the moment.
descendants() {
	local stat line pid parent queue=("$1")
	local -A children=()
	for stat in /proc/[0-9]*/stat; do
		{ read -r line <"$stat"; } 2>/dev/null || continue
		pid=${line%% *}
		# The command's name, in parentheses, may hold blanks and
		# parentheses of its own; the parent follows the state after it.
		read -r _ parent _ <<<"${line##*) }"
		children[$parent]+=" $pid"
	done
	while [ ${#queue[@]} -gt 0 ]; do
		for pid in ${children[${queue[0]}]-}; do
			echo "$pid"
			queue+=("$pid")
		done
		queue=("${queue[@]:1}")
	done
}

# start_watchdog LIMIT: a case that runs for nearly all of its LIMIT
# seconds, but for a tenth of them and at least two, ends itself, failing,
# and all that it started: the runner that holds it to LIMIT, as CTest
# does, would kill it outright, leaving its scratch folder behind. The
# watchdog waits on a pipe that no one writes, so that it starts nothing of
# its own. The case's shell runs its trap only once the command that it
# waits for has ended, so it is told first, and then what it started is
# ended, given a second after SIGTERM; the shell waits for the watchdog to
# be done before it goes (end_watchdog).
watchdog='' timed_out=''
start_watchdog() {
	local limit=$1 margin seconds fd
	[[ $limit =~ ^[0-9]+$ ]] || harness_failure "the time limit $limit is no count of seconds"
	[ "$limit" -gt 0 ] || return 0
	margin=$((limit / 10))
	[ "$margin" -ge 2 ] || margin=2
	seconds=$((limit - margin))
	[ "$seconds" -gt 0 ] || seconds=1
	mkfifo "$tmp/watchdog" || harness_failure "mkfifo failed"
	exec {fd}<>"$tmp/watchdog"
	# shellcheck disable=SC2064 # the limit, now
	trap "timed_out=1; fail 'took longer than its $limit seconds: it ended itself, and all that it started, after $seconds of them'" ALRM
	(
		self=$BASHPID
		read -r -t "$seconds" -u "$fd" _
		kill -ALRM "$$"
		for signal in TERM KILL; do
			pids=$(descendants "$$" | grep -vx "$self")
			[ -n "$pids" ] || break
			[ "$signal" = TERM ] || read -r -t 1 -u "$fd" _
			# shellcheck disable=SC2086 # the processes, one a word
			kill -"$signal" $pids 2>/dev/null
		done
	) </dev/null >/dev/null 2>&1 &
	watchdog=$!
	exec {fd}>&-
}
end_watchdog() {
	[ -n "$watchdog" ] || return 0
	if [ -n "$timed_out" ]; then
		wait "$watchdog"
	else
		kill "$watchdog" 2>/dev/null
	fi
}

# The entry of a script of cases. It sets $usage, the words that follow the
# case on its command line ([WORD] where optional), $time_limit, the
# seconds that a case may take, and a function setup, which takes the case
# and those words; each case is a function case_NAME, with _ for - in NAME;
# it may set the array leaves_build to the cases that write nothing into
# the build folder; and it ends with run_cases "$@". Then
#   SCRIPT --list            names its cases, one a line;
#   SCRIPT --writing         names those of them that may write into the
#                            build folder, all but leaves_build, which take
#                            turns there;
#   SCRIPT --time-limit      says the seconds that a case may take:
#                            TEMPGRID_TIME_LIMIT, if set, or $time_limit;
#                            who runs the case holds it to them, as CTest
#                            does with its TIMEOUT, and the case ends
#                            itself, failing, before they are up;
#   SCRIPT CASE WORD...      runs the case in the caller's process group,
#                            so that a Ctrl-C ends it and all that it runs
#                            at once, as the child of a subreaper of its
#                            own (tests/subreaper.pl), which ends what the
#                            case leaves running, wherever it went, and
#                            then removes its scratch folder; with a
#                            standard input that never ends, and with its
#                            scratch folder as its home, which is all
#                            that it writes to, beside what it checks;
# and anything else shows the usage.
leaves_build=()
# shellcheck disable=SC2154 # the sourcing script sets usage and time_limit
run_cases() {
	local words=() word min=1 max=1 function
	read -ra words <<<"$usage"
	for word in "${words[@]}"; do
		[[ $word == \[* ]] || min=$((min + 1))
		max=$((max + 1))
	done
	if [ "${1-}" = --time-limit ] && [ $# -eq 1 ]; then
		echo "${TEMPGRID_TIME_LIMIT:-$time_limit}"
		exit 0
	fi
	if [ "${1-}" = --list ] && [ $# -eq 1 ]; then
		list_cases
		exit 0
	fi
	if [ "${1-}" = --writing ] && [ $# -eq 1 ]; then
		list_cases | grep -vxF -f <(printf '%s\n' "${leaves_build[@]}")
		exit 0
	fi
	if [ $# -lt "$min" ] || [ $# -gt "$max" ]; then
		usage_error
	fi
	function=case_${1//-/_}
	declare -F "$function" >/dev/null || usage_error "no case $1"
	if [ -z "$reaped" ]; then
		perl -e 'require "syscall.ph"' 2>/dev/null ||
		    missing "perl, with its syscall.ph (Debian's perl), which runs the case as the subreaper of what it starts"
		remove_scratch
		exec perl "$tests_dir/subreaper.pl" bash "$0" "$@"
	fi
	# A second signal, such as a time limit's SIGTERM to the whole process
	# group after a Ctrl-C, is not to cut the case's last steps short.
	trap 'trap "" HUP INT TERM; end_watchdog' EXIT
	start_watchdog "${TEMPGRID_TIME_LIMIT:-$time_limit}"
	# A read of this blocks until the time limit, as one of a terminal
	# would: a program that reads its input fails the case instead of
	# hanging it.
	mkfifo "$tmp/input" || harness_failure "mkfifo failed"
	exec 0<>"$tmp/input"
	# What the tools that a case runs keep of their own, such as rpm's
	# database and rpmlint's dictionaries, goes to the scratch folder, not
	# into the user's home.
	mkdir "$tmp/home" || harness_failure "mkdir $tmp/home failed"
	export HOME=$tmp/home
	unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
	setup "$@"
	"$function"
	[ "$failed" -eq 0 ]
}

# list_cases: the cases, one a line.
list_cases() {
	declare -F | sed -n "s/^declare -f case_//p" | tr _ -
}

# usage_error [WHY]: the script's command line is wrong.
usage_error() {
	local script=${0##*/} cases
	mapfile -t cases < <(list_cases)
	{
		[ $# -eq 0 ] || echo "$script: $*"
		echo "usage: $script CASE $usage"
		echo "       $script --list"
		echo "       $script --writing"
		echo "       $script --time-limit"
		echo "cases: ${cases[*]}"
	} >&2
	exit 2
}
