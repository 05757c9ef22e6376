#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what is shipped: the manual pages, the installed tree and the
# Debian and RPM packages, each by using it as a user or a distribution
# would.
# usage: ship-test.sh CASE BUILD-DIR CONFIG VERSION CMAKE CPACK [EMULATOR...]
# An emulator, such as qemu-user for a cross build, runs the programs.
# TEMPGRID_MAINTAINER is the maintainer the packages must name, and
# TEMPGRID_FORTIFY_PROBE a program built as the programs are.
set -u

case_name=$1 build=$2 config=$3 version=$4 cmake=$5 cpack=$6
shift 6
emulator=("$@")
label="ship $case_name"
here=${0%/*}
. "$here/lib.sh"

programs=(celsgrid fahrgrid)
installed=(
	usr/bin/celsgrid
	usr/bin/fahrgrid
	usr/share/man/man1/celsgrid.1.gz
	usr/share/man/man1/fahrgrid.1.gz
)
maintainer=${TEMPGRID_MAINTAINER:?}

# expect_tree ROOT [FILE...]: ROOT holds what is installed, and the FILEs,
# and nothing else, and its programs print their tables.
expect_tree() {
	local root=$1 prog files
	shift
	files=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
	[ "$files" = "$(printf '%s\n' "${installed[@]}" "$@" | sort)" ] ||
	    fail "files differ from what is shipped:
$files"
	for prog in "${programs[@]}"; do
		run "${emulator[@]}" "$root/usr/bin/$prog"
		expect_table "$root/usr/bin/$prog" "$here/$prog.out"
	done
}

# make_package GENERATOR PATTERN: builds the package with cpack into $tmp
# and sets $package to the one file that matches PATTERN.
make_package() {
	(cd "$build" && "$cpack" -G "$1" -C "$config" -B "$tmp/pkg") >"$tmp/log" 2>&1 ||
	    fail "cpack -G $1 failed: $(cat "$tmp/log")"
	local found=("$tmp"/pkg/$2)
	[ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] ||
	    fail "expected one package $2, got: $(ls "$tmp/pkg")"
	package=${found[0]}
}

# field WHAT ACTUAL EXPECTED
field() {
	[ "$2" = "$3" ] || fail "$1 is '$2', expected '$3'"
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
		for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES DIAGNOSTICS "SEE ALSO"; do
			grep -q "^$section\$" <<<"$rendered" ||
			    fail "$prog.1 renders without $section"
		done
	done
	;;
deb)
	need dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file lintian readelf
	make_package DEB "tempgrid_${version}_*.deb"
	# lintian writes its tags to stdout, and a warning of its own about
	# root to stderr.
	lintian --pedantic --display-info --display-experimental "$package" \
	    >"$tmp/tags" 2>"$tmp/log" ||
	    fail "lintian failed: $(cat "$tmp/tags" "$tmp/log")"
	# A build that does not fortify printf, such as clang++'s or one whose
	# flags turn it off, is rightly told so; the probe says which it is.
	fortified "${TEMPGRID_FORTIFY_PROBE:?}" ||
	    sed -i '/ hardening-no-fortify-functions /d' "$tmp/tags"
	[ ! -s "$tmp/tags" ] || fail "lintian: $(cat "$tmp/tags")"
	field Version "$(dpkg-deb -f "$package" Version)" "$version"
	field Maintainer "$(dpkg-deb -f "$package" Maintainer)" "$maintainer"
	dpkg-deb -f "$package" Depends | grep -q '^libc6 (>= [0-9.]*)$' ||
	    fail "Depends is not libc6 alone: $(dpkg-deb -f "$package" Depends)"
	[ "$(dpkg-deb -f "$package" Description | wc -l)" -gt 2 ] ||
	    fail "the package has no long description"

	dpkg-deb -x "$package" "$tmp/root" || fail "dpkg-deb -x failed"
	doc=$tmp/root/usr/share/doc/tempgrid
	expect_tree "$tmp/root" usr/share/doc/tempgrid/copyright \
	    usr/share/doc/tempgrid/changelog.gz
	head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
	    fail "copyright is not in the machine-readable format"
	# Every line of the licence's terms is in it, indented by one blank.
	sed -n '/^Permission/,$s/^\(.\)/ \1/p' "$here/../LICENSE" | grep -vxFf "$doc/copyright" |
	    grep -q . && fail "copyright lacks the licence's full text"
	gunzip -c "$doc/changelog.gz" >"$tmp/changelog"
	field "the changelog's version" \
	    "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)" "$version"
	field "the changelog's maintainer" \
	    "$(dpkg-parsechangelog -l "$tmp/changelog" -S Maintainer)" "$maintainer"
	;;
rpm)
	need rpmbuild rpm rpmlint rpm2cpio cpio
	make_package RPM "tempgrid-${version}-1.*.rpm"
	rpmlint -c "$here/../packaging/rpmlint.toml" "$package" >"$tmp/lint" 2>&1
	grep -q ' 0 errors, 0 warnings' "$tmp/lint" || fail "rpmlint: $(cat "$tmp/lint")"

	query() { rpm -qp --qf "$1" "$package" 2>/dev/null; }
	field Version "$(query '%{VERSION}-%{RELEASE}')" "$version-1"
	field License "$(query '%{LICENSE}')" MIT
	field Packager "$(query '%{PACKAGER}')" "$maintainer"
	query '%{SUMMARY}\n%{DESCRIPTION}' | grep -qi 'cpack\|no package description' &&
	    fail "Summary or description is CPack's default"
	[ "$(query '%{DESCRIPTION}' | wc -l)" -gt 2 ] ||
	    fail "the package has no long description"
	field "the licence file" "$(query '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' | sed -n 's/^l //p')" \
	    /usr/share/licenses/tempgrid/LICENSE
	# The package owns its files and its own folder, and no folder that
	# other packages share.
	field "the owned folders" "$(query '[%{FILEMODES:perms} %{FILENAMES}\n]' | sed -n 's/^d[^ ]* //p')" \
	    /usr/share/licenses/tempgrid
	# Beside rpm's own features, the requirements are libc.so.6 alone, and
	# the hash style of its dynamic linker.
	rpm -qpR "$package" >"$tmp/requires" 2>/dev/null
	grep -q '^libc\.so\.6' "$tmp/requires" &&
	    ! grep -vE '^(rpmlib\(.*|rtld\(GNU_HASH\)|libc\.so\.6(\(.*)?)$' "$tmp/requires" ||
	    fail "requires other than libc.so.6: $(cat "$tmp/requires")"

	mkdir "$tmp/root"
	(cd "$tmp/root" && rpm2cpio "$package" | cpio -idm --quiet) ||
	    fail "rpm2cpio | cpio failed"
	expect_tree "$tmp/root" usr/share/licenses/tempgrid/LICENSE
	cmp -s "$tmp/root/usr/share/licenses/tempgrid/LICENSE" "$here/../LICENSE" ||
	    fail "the licence file is not LICENSE"
	;;
*)
	fail "no such case"
	;;
esac
