#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what is shipped: the manual pages, the installed tree and the
# Debian package, each by using it as a user would.
# usage: ship-test.sh CASE BUILD-DIR CONFIG VERSION CMAKE CPACK [EMULATOR...]
# An emulator, such as qemu-user for a cross build, runs the programs.
set -u

case_name=$1 build=$2 config=$3 version=$4 cmake=$5 cpack=$6
shift 6
emulator=("$@")
label="ship $case_name"
here=${0%/*}
. "$here/lib.sh"

programs=(celsgrid fahrgrid)
shipped=(
	usr/bin/celsgrid
	usr/bin/fahrgrid
	usr/share/man/man1/celsgrid.1.gz
	usr/share/man/man1/fahrgrid.1.gz
)

# expect_tree ROOT: ROOT holds what is shipped and nothing else, and its
# programs print their tables.
expect_tree() {
	local root=$1 prog files
	files=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
	[ "$files" = "$(printf '%s\n' "${shipped[@]}")" ] ||
	    fail "files differ from what is shipped:
$files"
	for prog in "${programs[@]}"; do
		run "${emulator[@]}" "$root/usr/bin/$prog"
		expect_table "$root/usr/bin/$prog" "$here/$prog.out"
	done
}

case $case_name in
manual)
	need mandoc
	for prog in "${programs[@]}"; do
		page=$build/$prog/$prog.1
		mandoc -Tlint -W warning "$page" || fail "$prog.1 does not lint clean"
		mandoc -Tascii "$page" | tail -n 1 | grep -q "tempgrid $version" ||
		    fail "$prog.1: the footer lacks the version $version"
	done
	;;
install)
	DESTDIR=$tmp/root "$cmake" --install "$build" --config "$config" \
	    --prefix /usr >/dev/null || fail "cmake --install failed"
	expect_tree "$tmp/root"
	need man
	for prog in "${programs[@]}"; do
		rendered=$(man -l "$tmp/root/usr/share/man/man1/$prog.1.gz" 2>&1)
		for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
			grep -q "^$section\$" <<<"$rendered" ||
			    fail "$prog.1 renders without $section"
		done
	done
	;;
package)
	need dpkg-deb dpkg-shlibdeps file
	(cd "$build" && "$cpack" -G DEB -C "$config" -B "$tmp/pkg") >"$tmp/log" 2>&1 ||
	    fail "cpack failed: $(cat "$tmp/log")"
	debs=("$tmp"/pkg/*.deb)
	[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package: ${debs[*]}"
	deb=${debs[0]}
	[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
	dpkg-deb -f "$deb" Depends | grep -q '^libc6 (>= [0-9.]*)$' ||
	    fail "Depends is not libc6 alone: $(dpkg-deb -f "$deb" Depends)"
	[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] ||
	    fail "the package has no long description"
	dpkg-deb -x "$deb" "$tmp/root" || fail "dpkg-deb -x failed"
	expect_tree "$tmp/root"
	;;
*)
	fail "no such case"
	;;
esac
