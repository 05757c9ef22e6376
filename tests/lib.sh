# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# The shell library of the test cases and of the checks over the whole tree:
# a scratch folder, one way to fail and to skip, the programs and the tools
# that a script needs, mount namespaces, builds and test suites, and the
# probes of an ELF file. The sourcing script sets $label, which names it in
# a failure.

source_dir=$(cd -- "${BASH_SOURCE[0]%/*}/.." && pwd)

# fail MESSAGE: the script cannot go on, and fails at once.
fail() {
	# shellcheck disable=SC2154 # the sourcing script sets it
	printf '%s: %s\n' "$label" "$*" >&2
	exit 1
}

# bad MESSAGE: one row of a case failed. The case goes on with its other
# rows, so that it reports every row that fails, and fails when it ends: a
# script of cases ends with [ "$failed" -eq 0 ].
failed=0
bad() {
	printf '%s: %s\n' "$label" "$*" >&2
	failed=1
	return 1
}

# CTest reports the case as skipped, not passed; the reason goes to
# TEMPGRID_SKIPPED too, which ctest shows at the end (tests/skipped.sh). A
# case whose earlier rows failed fails, whatever it could not check later.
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

# need TOOL...: each TOOL is a program on PATH.
need() {
	local tool
	for tool; do
		type -P "$tool" >/dev/null || missing "$tool"
	done
}

# programs: the name of each program, one a line. The programs are those
# whose table is in tests/NAME.out; what a build makes and an install holds
# is checked against them, not against the build's own record.
programs() {
	local file
	for file in "$source_dir"/tests/*.out; do
		[ -f "$file" ] || fail "tests/ holds no table NAME.out"
		file=${file##*/}
		printf '%s\n' "${file%.out}"
	done
}

# A folder of the script's own, which goes when it ends, read-only parts and
# all; $out and $err take what a command prints.
tmp=$(mktemp -d) || exit 1
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
out=$tmp/out err=$tmp/err

# The output of these tools is read, so they speak the C locale whatever
# the caller's (gettext ignores LANGUAGE there). The programs under test
# keep the environment that each case gives them. env sets the locale for
# the tool alone: bash, given it for a command of its own, would go back
# to the caller's after it, and warn on stderr of one that this machine
# lacks.
for tool in readelf man mandoc lintian rpmlint rpm dpkg-deb dpkg-parsechangelog; do
	eval "$tool() { env LC_ALL=C $tool \"\$@\"; }"
done
# The build's own, which disassembles the target's code.
objdump() { env LC_ALL=C "${tempgrid_objdump:-objdump}" "$@"; }

# need_strace: strace is here and allowed to trace, which a sandbox, or a
# tracer of this very shell, can forbid. The reason shown is strace's word
# on the ptrace call that was refused, which comes before its complaints
# about what followed. A traced program cannot run LeakSanitizer, so a
# sanitized build's leak check is off from here on.
need_strace() {
	need strace
	local log=$tmp/can-trace.log reason
	if ! strace -qq -o "$tmp/can-trace" true 2>"$log" ||
	    ! grep -q '^exit_group(0)' "$tmp/can-trace"; then
		reason=$(grep -m 1 'ptrace(' "$log" || head -n 1 "$log")
		missing "permission to trace (${reason:-strace traced nothing and said nothing})"
	fi
	export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
}

# need_terminal: script can open a pseudo-terminal, which a build root
# without /dev/pts cannot.
need_terminal() {
	need script stty
	local tty reason
	tty=$(env LC_ALL=C script -qec tty /dev/null </dev/null 2>"$tmp/script.log")
	if [[ $tty != /dev/* ]]; then
		reason=$(head -n 1 "$tmp/script.log")
		missing "a pseudo-terminal (${reason:-script gave no terminal but: $tty})"
	fi
}

# run COMMAND...: runs it with standard error to $err, and sets $status.
# Standard output is the caller's to direct.
run() {
	"$@" 2>"$err"
	status=$?
}

# expect_table ROW EXPECTED: in ROW, the last run printed exactly EXPECTED
# into $out, silently and with status 0; each difference is a failure of
# ROW.
expect_table() {
	local ok=0
	[ "$status" -eq 0 ] || bad "$1: exit status $status, expected 0" || ok=1
	[ ! -s "$err" ] || bad "$1: wrote to stderr, expected nothing: $(cat "$err")" || ok=1
	cmp -s "$2" "$out" || bad "$1: output differs from ${2##*/} (< expected, > seen):
$(diff "$2" "$out")" || ok=1
	return "$ok"
}

# facts BUILD-DIR: the facts that CMake wrote of the build, as tempgrid_*
# (cmake/facts.cmake).
# They are out of the linter's sight, so a script that reads them turns its
# check of unassigned variables off.
facts() {
	local file=$1/tempgrid-facts.sh
	[ -f "$file" ] || fail "$1 is not a configured build: it has no tempgrid-facts.sh"
	bash -n "$file" 2>"$tmp/facts.log" || fail "$file does not parse: $(cat "$tmp/facts.log")"
	# shellcheck source=/dev/null
	. "$file" || fail "$file failed"
}

# commit_time: SOURCE_DATE_EPOCH, which packages and the tarball carry
# instead of the time of the build, is the last commit's time unless set.
commit_time() {
	SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
	export SOURCE_DATE_EPOCH
}

# isolated MOUNT... -- COMMAND...: runs COMMAND, as root, in a mount
# namespace of its own, where each MOUNT is made, in their order, and seen
# by nothing else on the machine:
#   empty:DIR  an empty folder hides what DIR holds, if it is there;
#   usr:ROOT   ROOT/usr lies over /usr, as if what it holds were installed.
isolated() {
	# shellcheck disable=SC2016 # for the bash in the namespace to expand
	unshare --mount --propagation private bash -euc '
		while [ "$1" != -- ]; do
			case $1 in
			empty:*) [ ! -d "${1#empty:}" ] || mount -t tmpfs -o mode=755 empty "${1#empty:}" ;;
			usr:*) mount -t overlay -o "lowerdir=${1#usr:}/usr:/usr" installed /usr ;;
			*) echo "isolated: no such mount: $1" >&2; exit 1 ;;
			esac
			shift
		done
		shift
		exec "$@"' isolated "$@"
}

# quietly COMMAND...: runs it, and shows all that it printed if it fails.
quietly() {
	"$@" >"$tmp/quietly.log" 2>&1 ||
	    fail "failed: $*
$(cat "$tmp/quietly.log")"
}

# fresh_build SOURCE DIR CMAKE-ARGUMENT...: DIR configured anew from the
# tree SOURCE, with CXXFLAGS and LDFLAGS from the environment as CMake takes
# them, and built.
fresh_build() {
	local source=$1 dir=$2
	shift 2
	echo "-- $dir: ${CXXFLAGS:+CXXFLAGS=$CXXFLAGS }${LDFLAGS:+LDFLAGS=$LDFLAGS }$*"
	rm -rf "$dir"
	quietly cmake -S "$source" -B "$dir" "$@"
	quietly cmake --build "$dir"
}

# suite DIR: DIR's whole test suite passes; its summary is shown, and all
# it printed when a case fails.
suite() {
	quietly ctest --test-dir "$1" --output-on-failure -j "$(nproc)"
	sed -n '/tests passed/,$p' "$tmp/quietly.log"
}

# The probes of an ELF file.

# fortified ELF: its printf is glibc's checking one.
fortified() {
	readelf --dyn-syms -W "$1" | grep -q ' __printf_chk'
}
# stack_guarded ELF: a function of it checks its stack before returning.
stack_guarded() {
	readelf --dyn-syms -W "$1" | grep -q ' __stack_chk_fail'
}
bound_now() {
	readelf -d "$1" | grep -q 'BIND_NOW\|Flags:.* NOW'
}
has_relro() {
	readelf -lW "$1" | grep -q '^ *GNU_RELRO '
}
stack_not_executable() {
	readelf -lW "$1" | grep -q '^ *GNU_STACK .* RW  '
}
# main_code ELF: the instructions of main, one a line, from GNU's objdump
# or LLVM's, which name the option that picks a symbol differently.
main_code() {
	local pick=--disassemble=main
	! objdump --version | grep -q LLVM || pick=--disassemble-symbols=main
	objdump -d --no-show-raw-insn "$pick" "$1" |
	    sed -n '/<main>:$/,$s/^ *[0-9a-f]*:[[:space:]]*//p'
}

# What the build is to have of each protection that the project adds: it is
# on for the target unless the packager's own flags turned it off. They are
# $TEMPGRID_CXXFLAGS and $TEMPGRID_LDFLAGS, which come after the project's,
# and tempgrid_cxx is the compiler.

# last_word FLAGS ERE: the last word of FLAGS that matches ERE, where the
# items of -Wl, and -Wp, lists are words of their own.
last_word() {
	local words word found=
	read -ra words <<<"${1//,/ }"
	for word in "${words[@]}"; do
		[[ $word =~ $2 ]] && found=$word
	done
	printf '%s\n' "$found"
}

# compiler_takes FLAG: the compiler takes FLAG for its target.
# shellcheck disable=SC2154 # tempgrid_cxx is a fact of the build
compiler_takes() {
	"$tempgrid_cxx" -Werror "$1" -x c++ -c -o /dev/null - </dev/null >/dev/null 2>&1
}

# fortifying: the packager's flags optimize, which glibc's fortification
# needs, and do not turn it off.
fortifying() {
	local last
	last=$(last_word "${TEMPGRID_CXXFLAGS-}" '^-O')
	[[ -n $last && $last != -O0 ]] || return 1
	last=$(last_word "${TEMPGRID_CXXFLAGS-}" '_FORTIFY_SOURCE')
	[[ $last != -U* && $last != *=0 ]]
}

# fortify_level FLAG...: the level at which glibc fortifies what the
# compiler builds with -O2 and the FLAGs, 0 where it does not.
fortify_level() {
	local level
	level=$("$tempgrid_cxx" -O2 "$@" -dM -E -x c++ - <<<'#include <cstdio>' 2>/dev/null |
	    sed -n 's/^#define __USE_FORTIFY_LEVEL //p')
	echo "${level:-0}"
}

# expected_fortify_level: the level that a fortifying build is to have:
# the one the packager's flags name; else the compiler's own, where it
# fortifies by itself, which a build must never lower; else the highest
# that the compiler and C library give.
expected_fortify_level() {
	local named level
	named=$(last_word "${TEMPGRID_CXXFLAGS-}" '^-D_FORTIFY_SOURCE')
	if [ -n "$named" ]; then
		fortify_level "$named"
		return
	fi
	level=$(fortify_level)
	if [ "$level" -eq 0 ]; then
		level=3
		[ "$(fortify_level -D_FORTIFY_SOURCE=3)" -eq 3 ] || level=2
	fi
	echo "$level"
}

# expects PROTECTION: the build is to have PROTECTION.
expects() {
	local cxxflags=${TEMPGRID_CXXFLAGS-} ldflags=${TEMPGRID_LDFLAGS-} last
	case $1 in
	bind-now)
		last=$(last_word "$ldflags" '^(-z)?(now|lazy)$')
		[[ $last != *lazy ]]
		;;
	relro)
		last=$(last_word "$ldflags" '^(-z)?(no)?relro$')
		[[ $last != *norelro ]]
		;;
	noexecstack)
		last=$(last_word "$ldflags" '^(-z)?(no)?execstack$')
		[[ $last != execstack && $last != -zexecstack ]]
		;;
	stack-protector)
		last=$(last_word "$cxxflags" '^-f(no-)?stack-protector')
		[[ $last != -fno-stack-protector && $last != -fstack-protector-explicit ]] &&
		    compiler_takes -fstack-protector-strong
		;;
	fortify)
		# glibc fortifies printf only where the compiler can, which the
		# probe built here alone shows.
		fortifying || return 1
		"$tempgrid_cxx" -O2 -D_FORTIFY_SOURCE=2 -c -o "$tmp/fortify-probe.o" \
		    "$source_dir/tests/probe.cpp" >/dev/null 2>&1 ||
		    fail "the compiler does not build tests/probe.cpp"
		readelf -sW "$tmp/fortify-probe.o" | grep -q ' __printf_chk$'
		;;
	fortify-level)
		fortifying
		;;
	branch-guard)
		# x86's guard marks where an indirect branch may land, arm64's
		# signs the return address.
		case $("$tempgrid_cxx" -dumpmachine) in
		x86_64-* | i?86-*)
			last=$(last_word "$cxxflags" '^-fcf-protection')
			[[ $last != *=none && $last != *=return ]] &&
			    compiler_takes -fcf-protection
			;;
		aarch64-*)
			last=$(last_word "$cxxflags" '^-mbranch-protection=')
			[[ -z $last || $last == *standard* || $last == *pac-ret* ]] &&
			    compiler_takes -mbranch-protection=standard
			;;
		*) return 1 ;;
		esac
		;;
	*)
		fail "no such protection: $1"
		;;
	esac
}
