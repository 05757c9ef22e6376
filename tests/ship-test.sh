#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what is shipped, by using it as a user or a distribution would: the
# manual pages and the installed tree, and the Debian and RPM packages. The
# packages are cases of their own kind, which only the project's own runs
# make (TEMPGRID_PACKAGE_TESTS); CMake makes one test of each case.
# usage: ship-test.sh CASE BUILD-DIR CONFIG
#        ship-test.sh --list [packages]
# The packages are to have what expects (tests/lib.sh) finds from
# TEMPGRID_CXXFLAGS and TEMPGRID_LDFLAGS.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -u
label=ship-test
here=${0%/*}
# shellcheck source=lib.sh
. "$here/lib.sh"

# expect_tree ROOT [COMPONENT]: ROOT holds what every install puts under
# the prefix /usr, and what COMPONENT's package adds, and nothing else; its
# programs print their tables.
expect_tree() {
	local root=$1 extra=() prog files
	if [ $# -gt 1 ]; then
		local -n component_files=tempgrid_installed_$2
		extra=("${component_files[@]}")
	fi
	files=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
	[ "$files" = "$(printf 'usr/%s\n' "${tempgrid_installed[@]}" "${extra[@]}" | sort)" ] ||
	    fail "files differ from what is installed:
$files"
	for prog in "${tempgrid_programs[@]}"; do
		prog=$root/usr/$tempgrid_bindir/$prog
		run "${tempgrid_emulator[@]}" "$prog" >"$out"
		expect_table "$prog" "$here/${prog##*/}.out"
	done
}

# expect_modes WHAT LISTING: in LISTING, of a package's contents, mode and
# path a line, every folder is 0755 and every file 0644 or 0755, whatever
# the umask that built it.
expect_modes() {
	local odd
	odd=$(grep -vE '^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) ' <<<"$2")
	[ -z "$odd" ] || fail "$1 holds files of other modes:
$odd"
}

# make_package GENERATOR PATTERN: builds the package with cpack into $tmp
# and sets $package to the one file that matches PATTERN.
make_package() {
	(cd "$build" && "$tempgrid_cpack" -G "$1" -C "$config" -B "$tmp/pkg") >"$tmp/log" 2>&1 ||
	    fail "cpack -G $1 failed: $(cat "$tmp/log")"
	local found
	mapfile -t found < <(compgen -G "$tmp/pkg/$2")
	[ ${#found[@]} -eq 1 ] || fail "expected one package $2, got: $(ls "$tmp/pkg")"
	package=${found[0]}
}

# field WHAT ACTUAL EXPECTED
field() {
	[ "$2" = "$3" ] || fail "$1 is '$2', expected '$3'"
}

# The Debian architecture that the compiler builds for.
debian_arch() {
	dpkg-architecture -qDEB_HOST_ARCH -t "$("$tempgrid_cxx" -dumpmachine)" 2>/dev/null
}

case_manual() {
	need mandoc
	local page
	for page in "${tempgrid_pages[@]}"; do
		mandoc -Tlint -W warning "$page" || fail "${page##*/} does not lint clean"
		mandoc -Tascii "$page" | tail -n 1 | grep -q "tempgrid $tempgrid_version" ||
		    fail "${page##*/}: the footer lacks the version $tempgrid_version"
	done
}

case_install() {
	quietly env DESTDIR="$tmp/root" "$tempgrid_cmake" --install "$build" \
	    --config "$config" --prefix /usr
	expect_tree "$tmp/root"
	need man
	local page rendered section
	for page in "${tempgrid_installed[@]}"; do
		[[ $page == */man1/*.1.gz ]] || continue
		rendered=$(man -l "$tmp/root/usr/$page" 2>&1)
		for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES DIAGNOSTICS "SEE ALSO"; do
			grep -q "^$section\$" <<<"$rendered" ||
			    fail "${page##*/} renders without $section"
		done
	done
}

package_deb() {
	need dpkg-deb dpkg-shlibdeps dpkg-parsechangelog dpkg-architecture file \
	    lintian readelf ar
	make_package DEB "${tempgrid_name}_${tempgrid_version}_*.deb"
	# lintian writes its tags to stdout, and a warning of its own about
	# root to stderr. Where the packager's flags turned a protection off,
	# it is rightly told so.
	lintian --pedantic --display-info --display-experimental "$package" \
	    >"$tmp/tags" 2>"$tmp/log" ||
	    fail "lintian failed: $(cat "$tmp/tags" "$tmp/log")"
	expects fortify || sed -i '/ hardening-no-fortify-functions /d' "$tmp/tags"
	expects bind-now || sed -i '/ hardening-no-bindnow /d' "$tmp/tags"
	expects relro || sed -i '/ hardening-no-relro /d' "$tmp/tags"
	[ ! -s "$tmp/tags" ] || fail "lintian: $(cat "$tmp/tags")"
	field Version "$(dpkg-deb -f "$package" Version)" "$tempgrid_version"
	field Maintainer "$(dpkg-deb -f "$package" Maintainer)" "$tempgrid_maintainer"
	field Architecture "$(dpkg-deb -f "$package" Architecture)" "$(debian_arch)"
	dpkg-deb -f "$package" Depends | grep -q '^libc6 (>= [0-9.]*)$' ||
	    fail "Depends is not libc6 alone: $(dpkg-deb -f "$package" Depends)"
	[ "$(dpkg-deb -f "$package" Description | wc -l)" -gt 2 ] ||
	    fail "the package has no long description"
	expect_modes "the package" "$(dpkg-deb -c "$package" | awk '{ print $1, $6 }')"
	expect_modes "the package's control part" \
	    "$(dpkg-deb --ctrl-tarfile "$package" | tar -tvf - | awk '{ print $1, $6 }')"
	expect_modes "the package's ar archive" \
	    "$(ar tv "$package" | awk '{ print "-" $1, $NF }')"

	dpkg-deb -x "$package" "$tmp/root" || fail "dpkg-deb -x failed"
	expect_tree "$tmp/root" deb
	local doc=$tmp/root/usr/share/doc/$tempgrid_name
	head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
	    fail "copyright is not in the machine-readable format"
	# Every line of the licence's terms is in it, indented by one blank.
	sed -n '/^Permission/,$s/^\(.\)/ \1/p' "$source_dir/LICENSE" | grep -vxFf "$doc/copyright" |
	    grep -q . && fail "copyright lacks the licence's full text"
	gunzip -c "$doc/changelog.gz" >"$tmp/changelog"
	field "the changelog's version" \
	    "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)" "$tempgrid_version"
	field "the changelog's maintainer" \
	    "$(dpkg-parsechangelog -l "$tmp/changelog" -S Maintainer)" "$tempgrid_maintainer"
}

package_rpm() {
	need rpmbuild rpm rpmlint rpm2cpio cpio dpkg-architecture
	make_package RPM "${tempgrid_name}-${tempgrid_version}-${tempgrid_rpm_release}.*.rpm"
	rpmlint -c "$source_dir/packaging/rpmlint.toml" "$package" >"$tmp/lint" 2>&1
	grep -q ' 0 errors, 0 warnings' "$tmp/lint" || fail "rpmlint: $(cat "$tmp/lint")"

	query() { rpm -qp --qf "$1" "$package" 2>/dev/null; }
	field Version "$(query '%{VERSION}-%{RELEASE}')" "$tempgrid_version-$tempgrid_rpm_release"
	field License "$(query '%{LICENSE}')" MIT
	field Packager "$(query '%{PACKAGER}')" "$tempgrid_maintainer"
	# rpm's names of the architectures that Debian calls otherwise
	local -A rpm_arch=([amd64]=x86_64 [arm64]=aarch64 [armhf]=armv7hl
	    [i386]=i686 [ppc64el]=ppc64le)
	local arch
	arch=$(debian_arch)
	field Arch "$(query '%{ARCH}')" "${rpm_arch[$arch]:-$arch}"
	[[ $package == *".$(query '%{ARCH}').rpm" ]] ||
	    fail "${package##*/} is not named for its architecture"
	query '%{SUMMARY}\n%{DESCRIPTION}' | grep -qi 'cpack\|no package description' &&
	    fail "Summary or description is CPack's default"
	[ "$(query '%{DESCRIPTION}' | wc -l)" -gt 2 ] ||
	    fail "the package has no long description"
	field "the licence file" "$(query '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' | sed -n 's/^l //p')" \
	    "/usr/share/licenses/$tempgrid_name/LICENSE"
	# The package owns its files and its own folder, and no folder that
	# other packages share.
	field "the owned folders" "$(query '[%{FILEMODES:perms} %{FILENAMES}\n]' | sed -n 's/^d[^ ]* //p')" \
	    "/usr/share/licenses/$tempgrid_name"
	expect_modes "the package" "$(query '[%{FILEMODES:perms} %{FILENAMES}\n]')"
	# Beside rpm's own features, the requirements are libc.so.6 alone, and
	# the hash style of its dynamic linker.
	rpm -qpR "$package" >"$tmp/requires" 2>/dev/null
	if ! grep -q '^libc\.so\.6' "$tmp/requires" ||
	    grep -vE '^(rpmlib\(.*|rtld\(GNU_HASH\)|libc\.so\.6(\(.*)?)$' "$tmp/requires"; then
		fail "requires other than libc.so.6: $(cat "$tmp/requires")"
	fi

	mkdir "$tmp/root"
	(cd "$tmp/root" && rpm2cpio "$package" | cpio -idm --quiet) ||
	    fail "rpm2cpio | cpio failed"
	expect_tree "$tmp/root" rpm
	cmp -s "$tmp/root/usr/share/licenses/$tempgrid_name/LICENSE" "$source_dir/LICENSE" ||
	    fail "the licence file is not LICENSE"
}

if [ "${1-}" = --list ]; then
	prefix=case_
	[ "${2-}" != packages ] || prefix=package_
	declare -F | sed -n "s/^declare -f $prefix//p"
	exit 0
fi

case_name=$1 build=$2 config=$3
label="ship $case_name"
facts "$build"

if declare -F "case_$case_name" >/dev/null; then
	"case_$case_name"
elif declare -F "package_$case_name" >/dev/null; then
	[ "$tempgrid_sanitize" = OFF ] ||
	    skip "a sanitized build needs the sanitizers' libraries and is not packaged"
	"package_$case_name"
else
	fail "no such case"
fi
