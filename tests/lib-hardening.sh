# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# The protections of the hardening (cmake/settings.cmake): the table of
# them, which is this file's index, and what a build is to have of each;
# tests/lib-elf.sh has how each is found in an ELF file. Sourced after
# tests/lib.sh, before the case reads the facts of the build, which its
# functions use when they run.
#
# A protection that the project adds is on where the target has it, unless
# the packager's flags turned it off. Those flags are $TEMPGRID_CXXFLAGS and
# $TEMPGRID_LDFLAGS, which come after the project's; what they give of
# fortification, wherever CMake took them from (the flags, a compile rule,
# a toolchain file, the compiler's own defaults), is what the probe built
# with them alone says ($TEMPGRID_PACKAGER_PROBE); tempgrid_cxx is the
# compiler.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build

# shellcheck source=lib-elf.sh
. "$tests_dir/lib-elf.sh" || exit 99

# The protections, one a row: the protection (expectation, below); the
# predicate of tests/lib-elf.sh that finds it; what it checks: the program,
# its objects, or the probe, built as the programs are, which has what some
# protections take hold of and the programs lack (tests/probe.cpp), and
# its objects; the flags of a control, with which and without which the
# probe, built alone, must show the protection and its absence to the
# predicate, or - where the programs show it themselves; and the failure
# where the protection is to be on. Where the packager's flags turned it
# off, the predicate must fail instead; where the target has none of it,
# the row is not checked. A new protection is its flag in
# cmake/settings.cmake; its row here, its flag's line in flags_given, its
# expectation below and its predicate in tests/lib-elf.sh; its lintian tag, if
# lintian has one, in case_deb (tests/package-test.sh); and a build in
# checks/distro-flags.sh whose packager's flags turn it off.
# shellcheck disable=SC2034 # for case_hardening (tests/table-test.sh)
protections="
bind-now        is_bound_now        program -                        -                           not bound at start
relro           has_relro           program -                        -                           no RELRO segment
noexecstack     has_noexec_stack    program -                        -                           the stack is executable
fortify         is_fortified        program -                        -                           printf is not fortified
fortify-level   is_at_fortify_level probe   -                        -                           not at the level to be
branch-guard    has_branch_guard    program -                        -                           main lacks the target's branch guard
ibt             has_ibt             objects -                        -                           not marked for indirect branch tracking (IBT)
shstk           has_shstk           objects -                        -                           not marked for the shadow stack (SHSTK)
bti             has_bti             objects -                        -                           not marked for branch target identification (BTI)
pac             has_pac             objects -                        -                           not marked for pointer authentication (PAC)
stack-protector is_stack_guarded    probe   -fstack-protector-strong -fstack-protector           an array of ints is not guarded, as -fstack-protector-strong guards it
stack-clash     has_stack_probes    probe   -fstack-clash-protection -fno-stack-clash-protection a frame of 64 KiB is not probed page by page
"

# The flags that cmake/settings.cmake adds to harden the build, each with
# the protections that it gives, which the table above is to hold: a flag
# that it adds and this table lacks, or a protection without its row, is
# a protection that nothing checks.
flags_given="
-fstack-protector-strong     stack-protector
-fstack-clash-protection     stack-clash
-fcf-protection              branch-guard ibt shstk
-mbranch-protection=standard branch-guard bti pac
-z,relro                     relro
-z,now                       bind-now
-z,noexecstack               noexecstack
_FORTIFY_SOURCE              fortify fortify-level
"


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

# can_compile_with FLAG: the compiler takes FLAG for its target.
can_compile_with() {
	"$tempgrid_cxx" -Werror "$1" -x c++ -c -o /dev/null - </dev/null >/dev/null 2>&1
}

# probe_alone FLAG...: $probe_object becomes the probe compiled alone into
# an object, with -O2 and the FLAGs: a control, with no flag of the build's.
probe_alone() {
	probe_object=$tmp/probe-alone${*// /}.o
	[ -f "$probe_object" ] ||
	    "$tempgrid_cxx" -std=c++17 -O2 "$@" -c -o "$probe_object" "$tests_dir/probe.cpp" \
	    >"$tmp/probe-alone.log" 2>&1 ||
	    harness_failure "the compiler does not build tests/probe.cpp with $*: $(cat "$tmp/probe-alone.log")"
}

# packager_probe WHAT: the number that the probe built with the packager's
# flags alone says after WHAT (optimized, fortify source, fortify level).
packager_probe() {
	local said
	said=$("${tempgrid_emulator[@]}" "${TEMPGRID_PACKAGER_PROBE:?names the probe built with the packager\'s flags}" 2>&1) ||
	    harness_failure "the packager's probe failed: $said"
	[[ $said =~ $1\ (-?[0-9]+) ]] || harness_failure "the packager's probe does not say its $1: $said"
	echo "${BASH_REMATCH[1]}"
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
# the one that the packager's flags give, which the build must never lower
# or redefine; else the highest that the compiler and C library give.
expected_fortify_level() {
	local source
	source=$(packager_probe 'fortify source')
	if [ "$source" -ge 1 ]; then
		packager_probe 'fortify level'
	elif [ "$(fortify_level -D_FORTIFY_SOURCE=3)" -eq 3 ]; then
		echo 3
	else
		echo 2
	fi
}

# on_unless SEEN ERE: on, unless the packager's last flag SEEN of a kind,
# if any, matches ERE: then off.
on_unless() {
	if [[ -n $1 && $1 =~ $2 ]]; then echo off; else echo on; fi
}

# expectation PROTECTION: what the build is to have of PROTECTION: on, off
# where the packager's flags turned it off, or none where the target or
# the compiler has none of it to check. Where the harness fails, in a
# command substitution too, the script ends with the harness's status
# (harness_failure).
expectation() {
	local cxxflags=${TEMPGRID_CXXFLAGS-} ldflags=${TEMPGRID_LDFLAGS-}
	local family cf mbp optimized source
	family=$(target_family)
	cf=$(last_word "$cxxflags" '^-fcf-protection')
	mbp=$(last_word "$cxxflags" '^-mbranch-protection=')
	case $1 in
	bind-now) on_unless "$(last_word "$ldflags" '^(-z)?(now|lazy)$')" 'lazy$' ;;
	relro) on_unless "$(last_word "$ldflags" '^(-z)?(no)?relro$')" 'norelro$' ;;
	noexecstack) on_unless "$(last_word "$ldflags" '^(-z)?(no)?execstack$')" '^(-z)?execstack$' ;;
	stack-protector)
		# The probe's array of ints is what the strong protector, or
		# the one of every function, guards, and the plain one does not.
		if ! can_compile_with -fstack-protector-strong; then
			echo none
		else
			on_unless "$(last_word "$cxxflags" '^-f(no-)?stack-protector')" \
			    '^-f(no-stack-protector|stack-protector|stack-protector-explicit)$'
		fi
		;;
	stack-clash)
		if ! can_compile_with -fstack-clash-protection || [ -z "$(stack_probe_pattern)" ]; then
			echo none
		else
			on_unless "$(last_word "$cxxflags" '^-f(no-)?stack-clash-protection$')" '^-fno-'
		fi
		;;
	fortify)
		# glibc fortifies printf only where the compiler can, which the
		# probe built alone shows; then only when optimizing, and not
		# where the packager's flags, or the compiler's, set the level
		# to 0, or the flags undefine it.
		probe_alone -D_FORTIFY_SOURCE=2
		if ! is_fortified "$probe_object"; then
			calls_plain_printf "$probe_object" ||
			    harness_failure "the probe built alone with -D_FORTIFY_SOURCE=2 calls no printf, checked or plain"
			echo none
			return
		fi
		optimized=$(packager_probe optimized)
		source=$(packager_probe 'fortify source')
		if [ "$optimized" -eq 0 ] || [ "$source" -eq 0 ]; then
			echo off
		elif [ "$source" -lt 0 ]; then
			on_unless "$(last_word "$cxxflags" '_FORTIFY_SOURCE')" '^-U|=0$'
		else
			echo on
		fi
		;;
	fortify-level)
		local fortify
		fortify=$(expectation fortify)
		if [ "$fortify" = on ]; then echo on; else echo none; fi
		;;
	# x86 guards indirect branches (IBT, and endbr at each place where
	# one may land) and returns (SHSTK); arm64 lands branches on BTI and
	# signs return addresses (PAC, and paciasp).
	branch-guard)
		if [ "$family" = arm64 ]; then
			expectation pac
		else
			expectation ibt
		fi
		;;
	ibt) marked x86 -fcf-protection "$cf" '^-fcf-protection(=(full|branch))?$' ;;
	shstk) marked x86 -fcf-protection "$cf" '^-fcf-protection(=(full|return))?$' ;;
	bti) marked arm64 -mbranch-protection=standard "$mbp" '=.*(standard|bti)' ;;
	pac) marked arm64 -mbranch-protection=standard "$mbp" '=.*(standard|pac-ret)' ;;
	*) harness_failure "no such protection: $1" ;;
	esac
}

# marked FAMILY FLAG SEEN ERE: none unless the target is of FAMILY and
# the compiler takes FLAG; else on where the packager's last flag SEEN of
# its kind is absent or matches ERE, and off where it does not.
marked() {
	if [ "$family" != "$1" ] || ! can_compile_with "$2"; then
		echo none
	elif [[ -z $3 || $3 =~ $4 ]]; then
		echo on
	else
		echo off
	fi
}

# expect_every_protection_checked: each flag that cmake/settings.cmake
# adds, and _FORTIFY_SOURCE, which it defines, gives protections of
# flags_given, and each of those has its row in the table.
expect_every_protection_checked() {
	local flags flag given protection
	flags=$(awk '/tempgrid_accepted\((linker_)?hardening / { on = 1 } on { print } on && /\)/ { on = 0 }' \
	    "$source_dir/cmake/settings.cmake" | tr -s ' \t()' '\n' | grep -- '^-')
	[ -n "$flags" ] || harness_failure "cmake/settings.cmake adds no hardening flag that the case can read"
	grep -q '_FORTIFY_SOURCE' "$source_dir/cmake/settings.cmake" && flags+=$'\n_FORTIFY_SOURCE'
	for flag in $flags; do
		given=$(awk -v flag="$flag" '$1 == flag { $1 = ""; print }' <<<"$flags_given")
		[ -n "$given" ] || bad "cmake/settings.cmake adds $flag, whose protections no row checks" ||
		    continue
		for protection in $given; do
			awk -v name="$protection" '$1 == name { found = 1 } END { exit !found }' <<<"$protections" ||
			    bad "$protection, which $flag gives, has no row in the table of protections"
		done
	done
}

# why_not PREDICATE ELF...: what PREDICATE saw in the ELF files instead of
# what it looks for, after a colon, where it has a why_not_PREDICATE to
# say it; nothing where not.
why_not() {
	! declare -F "why_not_$1" >/dev/null || echo ": $("why_not_$1" "${@:2}")"
}

# controls PREDICATE WITH WITHOUT: the probe built alone with the flag
# WITH shows what PREDICATE finds, and built with WITHOUT, its absence;
# nothing to prove where WITH is -.
controls() {
	[ "$2" != - ] || return 0
	probe_alone "$2"
	"$1" "$probe_object" ||
	    harness_failure "the probe built alone with $2 does not show it"
	probe_alone "$3"
	! "$1" "$probe_object" ||
	    harness_failure "the probe built alone with $3 shows what $2 would give"
}
