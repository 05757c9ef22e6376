#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what is shipped, by using it as a user or a distribution would: the
# manual pages and the installed tree, and the Debian and RPM packages. The
# packages are cases of their own kind, which only the project's own runs
# make (TEMPGRID_PACKAGE_TESTS); CMake makes one test of each case.
# usage: ship-test.sh CASE BUILD-DIR CONFIG
#        ship-test.sh --list [packages]
# What is shipped is to hold what the README promises, for the programs
# that have their tables in tests/, and the packages the protections that
# expects (tests/lib.sh) finds from TEMPGRID_CXXFLAGS and TEMPGRID_LDFLAGS.
# Each check that fails is reported, and the case fails at its end.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -u
label=ship-test
here=${0%/*}
# shellcheck source=lib.sh
. "$here/lib.sh"

# promised_files [deb|rpm]: the files that an install puts under the prefix
# /usr, as the README promises them, a mode and a path a line: each program
# in bin/, its manual page in share/man/man1/, and nothing else; and what
# the Debian package or the RPM adds.
promised_files() {
	local prog
	for prog in $(programs); do
		echo "-rwxr-xr-x usr/bin/$prog"
		echo "-rw-r--r-- usr/share/man/man1/$prog.1.gz"
	done
	case ${1-} in
	deb)
		echo "-rw-r--r-- usr/share/doc/$tempgrid_name/copyright"
		echo "-rw-r--r-- usr/share/doc/$tempgrid_name/changelog.gz"
		;;
	rpm) echo "-rw-r--r-- usr/share/licenses/$tempgrid_name/LICENSE" ;;
	esac
}

# expect_files WHAT KIND LISTING: LISTING, a mode and a path under / a line
# of every file but the folders that WHAT holds, is what promised_files
# KIND promises.
expect_files() {
	local want seen
	want=$(promised_files "$2" | sort -k 2)
	seen=$(sed 's| \./| |; s| /| |' <<<"$3" | sort -k 2)
	[ "$seen" = "$want" ] || bad "$1 holds other files than promised (< promised, > held):
$(diff <(echo "$want") <(echo "$seen"))"
}

# expect_tables ROOT: the programs under ROOT/usr/bin print their tables.
expect_tables() {
	local prog
	for prog in $(programs); do
		prog=$1/usr/bin/$prog
		[ -f "$prog" ] || continue
		run "${tempgrid_emulator[@]}" "$prog" >"$out"
		expect_table "$prog" "$here/${prog##*/}.out"
	done
}

# install_tree ROOT: the build installed with the prefix /usr into ROOT.
install_tree() {
	quietly env DESTDIR="$1" "$tempgrid_cmake" --install "$build" \
	    --config "$config" --prefix /usr
}

# expect_modes WHAT LISTING: in LISTING, of a package's contents, mode and
# path a line, every folder is 0755 and every file 0644 or 0755, whatever
# the umask that built it.
expect_modes() {
	local odd
	odd=$(grep -vE '^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) ' <<<"$2")
	[ -z "$odd" ] || bad "$1 holds files of other modes:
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

# field WHAT SEEN EXPECTED
field() {
	[ "$2" = "$3" ] || bad "$1 is '$2', expected '$3'"
}

# The Debian architecture that the compiler builds for, and rpm's name of
# it.
debian_arch() {
	dpkg-architecture -qDEB_HOST_ARCH -t "$("$tempgrid_cxx" -dumpmachine)" 2>/dev/null
}
rpm_arch() {
	local -A rpm_arch=([amd64]=x86_64 [arm64]=aarch64 [armhf]=armv7hl
	    [i386]=i686 [ppc64el]=ppc64le)
	local arch
	arch=$(debian_arch)
	echo "${rpm_arch[$arch]:-$arch}"
}

case_manual() {
	need mandoc man
	install_tree "$tmp/root"
	local prog page pages=() lint rendered section
	# mandoc is silent on a page that lints clean, and so where it did not
	# read it; beside the pages, it must find the fault of one made to
	# have it.
	cat >"$tmp/faulty.1" <<-EOF
		.Dd December 22, 2026
		.Dt FAULTY 1
		.Os
		.Sh NAME
		.Nm faulty
		.Nd a page with a fault
		.Sh DESCRIPTION
		.Sh DESCRIPTION
	EOF
	for prog in $(programs); do
		page=$tmp/root/usr/share/man/man1/$prog.1.gz
		[ -f "$page" ] || bad "$prog has no page share/man/man1/$prog.1.gz" || continue
		gunzip -c "$page" >"$tmp/$prog.1"
		pages+=("$tmp/$prog.1")
		rendered=$(man -l "$page" 2>&1)
		[[ $(head -n 1 <<<"$rendered") == "${prog^^}(1) "* ]] ||
		    bad "$prog.1 is not titled ${prog^^}(1): $(head -n 1 <<<"$rendered")"
		grep -A 1 '^NAME$' <<<"$rendered" | grep -q "^ *$prog -" ||
		    bad "$prog.1 does not name $prog: $(grep -A 1 '^NAME$' <<<"$rendered")"
		for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES DIAGNOSTICS "SEE ALSO"; do
			grep -q "^$section\$" <<<"$rendered" || bad "$prog.1 renders without $section"
		done
		tail -n 1 <<<"$rendered" | grep -q "tempgrid $tempgrid_version" ||
		    bad "$prog.1: the footer lacks the version $tempgrid_version: $(tail -n 1 <<<"$rendered")"
	done
	lint=$(mandoc -Tlint -W warning "$tmp/faulty.1" "${pages[@]}" 2>&1)
	grep -q 'faulty\.1:.*WARNING: duplicate section title' <<<"$lint" ||
	    bad "mandoc -Tlint missed the fault of a faulty page, so its silence proves nothing: $lint"
	lint=$(grep -v 'faulty\.1:' <<<"$lint")
	[ -z "$lint" ] || bad "the pages do not lint clean: $lint"
}

case_install() {
	install_tree "$tmp/root"
	expect_files "the install" - "$(cd "$tmp/root" && find . ! -type d -printf '%M %P\n')"
	expect_tables "$tmp/root"
}

# lintian_tags PACKAGE: lintian's tags for PACKAGE, less those that it is
# right to give, into $tmp/tags. It is silent on a package that it finds
# clean, and so where it did not read it; its classification of the
# package's fields must show that it did. Where the packager's flags turned
# a protection off, lintian must say so.
lintian_tags() {
	# lintian writes a warning of its own about root to stderr.
	lintian -L '>=classification' --pedantic --display-info --display-experimental \
	    "$1" >"$tmp/lintian" 2>"$tmp/log" ||
	    fail "lintian failed: $(cat "$tmp/lintian" "$tmp/log")"
	local field tag protection
	for field in "Package $tempgrid_name" "Version $tempgrid_version"; do
		grep -qx "C: $tempgrid_name: trimmed-field $field" "$tmp/lintian" ||
		    bad "lintian did not report reading $field from the package: $(cat "$tmp/lintian" "$tmp/log")"
	done
	grep -v '^C: ' "$tmp/lintian" >"$tmp/tags"
	while read -r tag protection; do
		expects "$protection" && continue
		grep -q " $tag " "$tmp/tags" ||
		    bad "lintian did not find what the packager turned off ($protection): $(cat "$tmp/lintian")"
		sed -i "/ $tag /d" "$tmp/tags"
	done <<-EOF
		hardening-no-fortify-functions fortify
		hardening-no-bindnow           bind-now
		hardening-no-relro             relro
	EOF
}

# changelog_row ROW DEBIAN RPM MARKDOWN-LINE...: a CHANGELOG.md of those
# lines makes a Debian changelog and an RPM %changelog that begin with the
# lines DEBIAN and RPM, with nothing of an Unreleased section; or, where
# DEBIAN is "error:", stops with the message RPM.
changelog_row() {
	local row=$1 debian=$2 rpm=$3
	shift 3
	printf '%s\n' "$@" >"$tmp/CHANGELOG.md"
	rm -f "$tmp/changelog" "$tmp/rpm-changelog"
	"$tempgrid_cmake" -DMARKDOWN="$tmp/CHANGELOG.md" -DNAME=tempgrid \
	    -DMAINTAINER="A Packager <a@example.org>" -DRELEASE=1 \
	    -DDEBIAN="$tmp/changelog" -DRPM="$tmp/rpm-changelog" \
	    -P "$source_dir/cmake/changelog.cmake" >"$tmp/log" 2>&1
	status=$?
	if [ "$debian" = error: ]; then
		# CMake folds its messages.
		if [ "$status" -eq 0 ] || ! tr -s '\n ' '  ' <"$tmp/log" | grep -qF "$rpm"; then
			bad "$row: expected to stop with '$rpm', saw status $status: $(cat "$tmp/log")"
		fi
		return
	fi
	[ "$status" -eq 0 ] || bad "$row: status $status: $(cat "$tmp/log")" || return
	field "$row: the Debian changelog's first line" "$(head -n 1 "$tmp/changelog")" "$debian"
	field "$row: the RPM changelog's first line" "$(head -n 1 "$tmp/rpm-changelog")" "$rpm"
	! grep -q 'Not yet released' "$tmp/changelog" "$tmp/rpm-changelog" ||
	    bad "$row: the Unreleased section is in the packages' changelogs"
}

case_changelog() {
	changelog_row "an Unreleased section at the top" \
	    "tempgrid (1.1.0) unstable; urgency=medium" \
	    "* Thu Dec 24 2026 A Packager <a@example.org> - 1.1.0-1" \
	    "# Changelog" "" "## Unreleased" "" "- Not yet released." "" \
	    "## 1.1.0 (2026-12-24)" "" "- The newest release." "" \
	    "## 1.0.0 (2026-12-22)" "" "- The first release."
	changelog_row "an Unreleased section below a release" error: \
	    "CHANGELOG.md:4: an Unreleased section goes above the releases: ## Unreleased" \
	    "# Changelog" "## 1.0.0 (2026-12-22)" "- The first release." \
	    "## Unreleased" "- Not yet released."
	changelog_row "a heading that is no release" error: \
	    "CHANGELOG.md:3: not a release heading (## VERSION (YYYY-MM-DD)) or ## Unreleased: ## Next" \
	    "## Unreleased" "- Not yet released." "## Next" "## 1.0.0 (2026-12-22)"
	changelog_row "no release" error: \
	    "CHANGELOG.md: no release heading" "## Unreleased" "- Not yet released."
}

package_deb() {
	need dpkg-deb dpkg-shlibdeps dpkg-parsechangelog dpkg-architecture file \
	    lintian readelf ar
	make_package DEB "${tempgrid_name}_${tempgrid_version}_*.deb"
	lintian_tags "$package"
	[ ! -s "$tmp/tags" ] || bad "lintian: $(cat "$tmp/tags")"
	field Version "$(dpkg-deb -f "$package" Version)" "$tempgrid_version"
	field Maintainer "$(dpkg-deb -f "$package" Maintainer)" "$tempgrid_maintainer"
	field Architecture "$(dpkg-deb -f "$package" Architecture)" "$(debian_arch)"
	dpkg-deb -f "$package" Depends | grep -q '^libc6 (>= [0-9.]*)$' ||
	    bad "Depends is not libc6 alone: $(dpkg-deb -f "$package" Depends)"
	[ "$(dpkg-deb -f "$package" Description | wc -l)" -gt 2 ] ||
	    bad "the package has no long description"
	expect_files "the package" deb "$(dpkg-deb -c "$package" | awk '!/^d/ { print $1, $6 }')"
	expect_modes "the package" "$(dpkg-deb -c "$package" | awk '{ print $1, $6 }')"
	expect_modes "the package's control part" \
	    "$(dpkg-deb --ctrl-tarfile "$package" | tar -tvf - | awk '{ print $1, $6 }')"
	expect_modes "the package's ar archive" \
	    "$(ar tv "$package" | awk '{ print "-" $1, $NF }')"

	dpkg-deb -x "$package" "$tmp/root" || fail "dpkg-deb -x failed"
	expect_tables "$tmp/root"
	local doc=$tmp/root/usr/share/doc/$tempgrid_name
	if [ ! -f "$doc/copyright" ] || [ ! -f "$doc/changelog.gz" ]; then
		fail "the package lacks its copyright or changelog.gz"
	fi
	head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
	    bad "copyright is not in the machine-readable format"
	# Every line of the licence's terms is in it, indented by one blank.
	! sed -n '/^Permission/,$s/^\(.\)/ \1/p' "$source_dir/LICENSE" | grep -vxFf "$doc/copyright" |
	    grep -q . || bad "copyright lacks the licence's full text"
	gunzip -c "$doc/changelog.gz" >"$tmp/changelog"
	field "the changelog's version" \
	    "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)" "$tempgrid_version"
	field "the changelog's maintainer" \
	    "$(dpkg-parsechangelog -l "$tmp/changelog" -S Maintainer)" "$tempgrid_maintainer"
}

package_rpm() {
	need rpmbuild rpm rpmlint rpm2cpio cpio dpkg-architecture
	make_package RPM "${tempgrid_name}-${tempgrid_version}-${tempgrid_rpm_release}.*.rpm"
	# rpmlint counts what it checked, which must be the package.
	rpmlint -c "$source_dir/packaging/rpmlint.toml" "$package" >"$tmp/lint" 2>&1
	grep -q '^ *1 packages and 0 specfiles checked; 0 errors, 0 warnings' "$tmp/lint" ||
	    bad "rpmlint: $(cat "$tmp/lint")"

	query() { rpm -qp --qf "$1" "$package" 2>/dev/null; }
	field Version "$(query '%{VERSION}-%{RELEASE}')" "$tempgrid_version-$tempgrid_rpm_release"
	field License "$(query '%{LICENSE}')" MIT
	field Packager "$(query '%{PACKAGER}')" "$tempgrid_maintainer"
	field Arch "$(query '%{ARCH}')" "$(rpm_arch)"
	[[ $package == *".$(query '%{ARCH}').rpm" ]] ||
	    bad "${package##*/} is not named for its architecture"
	! query '%{SUMMARY}\n%{DESCRIPTION}' | grep -qi 'cpack\|no package description' ||
	    bad "Summary or description is CPack's default"
	[ "$(query '%{DESCRIPTION}' | wc -l)" -gt 2 ] ||
	    bad "the package has no long description"
	field "the licence file" "$(query '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' | sed -n 's/^l //p')" \
	    "/usr/share/licenses/$tempgrid_name/LICENSE"
	# The package owns its files and its own folder, and no folder that
	# other packages share.
	field "the owned folders" "$(query '[%{FILEMODES:perms} %{FILENAMES}\n]' | sed -n 's/^d[^ ]* //p')" \
	    "/usr/share/licenses/$tempgrid_name"
	expect_files "the package" rpm "$(query '[%{FILEMODES:perms} %{FILENAMES}\n]' | grep -v '^d')"
	expect_modes "the package" "$(query '[%{FILEMODES:perms} %{FILENAMES}\n]')"
	# Beside rpm's own features, the requirements are libc.so.6 alone, and
	# the hash style of its dynamic linker.
	rpm -qpR "$package" >"$tmp/requires" 2>/dev/null
	if ! grep -q '^libc\.so\.6' "$tmp/requires" ||
	    grep -vE '^(rpmlib\(.*|rtld\(GNU_HASH\)|libc\.so\.6(\(.*)?)$' "$tmp/requires"; then
		bad "requires other than libc.so.6: $(cat "$tmp/requires")"
	fi

	mkdir "$tmp/root"
	(cd "$tmp/root" && rpm2cpio "$package" | cpio -idm --quiet) ||
	    fail "rpm2cpio | cpio failed"
	expect_tables "$tmp/root"
	cmp -s "$tmp/root/usr/share/licenses/$tempgrid_name/LICENSE" "$source_dir/LICENSE" ||
	    bad "the licence file is not LICENSE"
}

# A plain cpack makes the package of each format for the build's
# architecture, named as cpack -G names it, and nothing else.
package_cpack() {
	need rpmbuild dpkg-shlibdeps dpkg-architecture file
	(cd "$build" && "$tempgrid_cpack" -C "$config" -B "$tmp/pkg") >"$tmp/log" 2>&1 ||
	    fail "cpack failed: $(cat "$tmp/log")"
	field "what cpack made" "$(cd "$tmp/pkg" && find . -maxdepth 1 -type f -printf '%P\n' | sort)" \
	    "$(printf '%s\n' "${tempgrid_name}_${tempgrid_version}_$(debian_arch).deb" \
	        "$tempgrid_name-$tempgrid_version-$tempgrid_rpm_release.$(rpm_arch).rpm" | sort)"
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
[ "$failed" -eq 0 ]
