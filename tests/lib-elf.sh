# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# How each protection of tests/lib-hardening.sh's table is found in an ELF
# file, an executable or an object, with the build's readelf and objdump:
# the predicates that the table names, each of which answers with its
# status, and what they need of the target. Sourced by tests/lib-hardening.sh.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build

# target_family: the family of the compiler's target, the one place where
# the harness tells targets apart: x86 (x86_64 and i386), arm64, arm,
# powerpc64, s390x, or the first word of the compiler's own name of it.
target_family() {
	local machine
	machine=$("$tempgrid_cxx" -dumpmachine) || harness_failure "$tempgrid_cxx -dumpmachine failed"
	case $machine in
	x86_64-* | i?86-*) echo x86 ;;
	aarch64-*) echo arm64 ;;
	arm*) echo arm ;;
	powerpc64*) echo powerpc64 ;;
	*) echo "${machine%%-*}" ;;
	esac
}

# read_elf ELF OPTION...: what readelf says of ELF with the OPTIONs. A file
# that it cannot read is a fault of the harness, not an answer: each
# predicate reads what it says whole, then searches it, as a search that
# stops at its first match would leave readelf writing into a closed pipe.
read_elf() {
	local file=$1 said
	shift
	said=$(readelf "$@" "$file" 2>"$tmp/readelf.err") ||
	    harness_failure "readelf $* cannot read $file: $(cat "$tmp/readelf.err")"
	printf '%s\n' "$said"
}

# The names of the printf family in glibc, as an ERE. A fortified call of
# one goes to its checking entry, __NAME_chk, which the compiler and
# glibc's headers may choose among: g++ calls __printf_chk, clang++ with
# glibc 2.38 or later __vprintf_chk. Where long double may have either of
# two formats, glibc's headers name each entry for the one that the
# compiler gives it: for IEEE 128-bit, as on ppc64el since glibc 2.32,
# with ieee128 after the name (__printfieee128, __printf_chkieee128);
# for one as wide as a double, with __nldbl_ before it (__nldbl_printf,
# __nldbl___printf_chk).
printf_family='(v?f|v?d|v?sn?|v?as|obstack_v?)?printf|vprintf'

# is_fortified ELF: it calls one of glibc's checking entries of printf.
is_fortified() {
	local symbols
	symbols=$(read_elf "$1" -sW) &&
	    grep -Eq " (__nldbl_)?__($printf_family)_chk(ieee128)?(@.*)?\$" <<<"$symbols"
}
# calls_plain_printf ELF: it calls printf, or one of its family, unchecked:
# what a compiler that cannot fortify calls, as its control shows.
calls_plain_printf() {
	local symbols
	symbols=$(read_elf "$1" -sW) &&
	    grep -Eq " (__nldbl_|__)?($printf_family)(ieee128)?(@.*)?\$" <<<"$symbols"
}
# is_stack_guarded ELF: a function of it checks its stack before returning,
# and calls glibc where the check fails: directly, or on i386 through
# libc_nonshared's __stack_chk_fail_local.
is_stack_guarded() {
	local symbols
	symbols=$(read_elf "$1" -sW) &&
	    grep -q ' __stack_chk_fail\(_local\)\?\(@.*\)\?$' <<<"$symbols"
}
is_bound_now() {
	local dynamic
	dynamic=$(read_elf "$1" -d) && grep -q 'BIND_NOW\|Flags:.* NOW' <<<"$dynamic"
}
has_relro() {
	local segments
	segments=$(read_elf "$1" -lW) && grep -q '^ *GNU_RELRO ' <<<"$segments"
}
has_noexec_stack() {
	local segments
	segments=$(read_elf "$1" -lW) && grep -q '^ *GNU_STACK .* RW  ' <<<"$segments"
}
# has_exception_tables ELF: the tables of what to do when an exception
# passes through, which need the unwinder of libgcc_s on ARM's EABI,
# whose own are in .ARM.extab.
has_exception_tables() {
	local sections
	sections=$(read_elf "$1" -SW) && grep -Eq ' \.(gcc_except_table|ARM\.extab) ' <<<"$sections"
}
# has_feature FEATURE OBJECT...: each OBJECT is marked as having FEATURE
# (IBT, SHSTK, BTI, PAC), for the linker to carry into the executable where
# all its objects have it: in its .note.gnu.property, or, as GCC 16 marks an
# arm64 object, in its build attributes (.ARM.attributes), from which the
# linker writes the executable's note.
has_feature() {
	local feature=$1 object notes attributes
	shift
	[ $# -gt 0 ] || harness_failure "no object to read the $feature feature of"
	for object; do
		notes=$(read_elf "$object" -nW) && attributes=$(read_elf "$object" -AW) || return 1
		grep -q "feature:.*\\b$feature\\b" <<<"$notes" ||
		    grep -Eq "^[[:space:]]*Tag_Feature_$feature:[[:space:]]*1\\b" <<<"$attributes" ||
		    return 1
	done
}

has_ibt() { has_feature IBT "$@"; }
has_shstk() { has_feature SHSTK "$@"; }
has_bti() { has_feature BTI "$@"; }
has_pac() { has_feature PAC "$@"; }

# is_at_fortify_level PROBE: the probe says that it was fortified at the
# level that the build is to have; why_not_is_at_fortify_level says what
# it saw instead.
is_at_fortify_level() {
	[[ $("${tempgrid_emulator[@]}" "$1" 2>&1) == *"fortify level $(expected_fortify_level),"* ]]
}
why_not_is_at_fortify_level() {
	echo "expected level $(expected_fortify_level), the probe says: $("${tempgrid_emulator[@]}" "$1" 2>&1)"
}

# main_code ELF...: the instructions of main, one a line, from the first
# ELF that has a symbol main: the executable, or where it was stripped at
# link, its object. GNU's objdump and LLVM's name the option that picks a
# symbol differently.
main_code() {
	local pick=--disassemble=main file version symbols code
	version=$(objdump --version) || harness_failure "objdump --version failed"
	[[ $version != *LLVM* ]] || pick=--disassemble-symbols=main
	for file; do
		symbols=$(read_elf "$file" -sW) || return
		grep -q ' main$' <<<"$symbols" || continue
		code=$(objdump -d --no-show-raw-insn "$pick" "$file") ||
		    harness_failure "objdump cannot disassemble main in $file"
		sed -n '/<main>:$/,$s/^ *[0-9a-f]*:[[:space:]]*//p' <<<"$code"
		return
	done
	harness_failure "no main to disassemble in $*"
}

# has_branch_guard ELF...: main begins with endbr64 (endbr32 on i386), the
# mark where an indirect branch may land, or signs its return address with
# paciasp.
has_branch_guard() {
	local code
	code=$(main_code "$@")
	[[ $code == endbr* ]] || grep -q '^paciasp' <<<"$code"
}

# stack_probe_pattern: the instruction, as an ERE of the text of GNU's
# objdump or LLVM's, with which the compiler probes each page of a large
# frame on this target, where it does.
# shellcheck disable=SC2016 # objdump's $, not the shell's
stack_probe_pattern() {
	case $(target_family) in
	x86) echo '^(or|mov)[bwlq]?[[:space:]]+\$(0x)?0, ?\(%[er]sp\)' ;;
	arm64) echo '^str[[:space:]]+xzr, ?\[sp' ;;
	arm) echo '^str(\.w)?[[:space:]]+r0, ?\[(ip|r12)\]' ;;
	powerpc64) echo '^stdu[[:space:]]+r?0, ?-4096\(r?1\)' ;;
	s390x) echo '^cg[[:space:]]+%r0, ?[0-9]+\(%r15\)' ;;
	esac
}

# has_stack_probes ELF...: main, whose frame is 64 KiB in the probe, probes
# its pages one by one, so that it never steps over the stack's guard page.
has_stack_probes() {
	local code pattern
	code=$(main_code "$@") && pattern=$(stack_probe_pattern) && grep -Eq "$pattern" <<<"$code"
}
