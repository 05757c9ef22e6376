#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian package and the RPM that cpack makes in the build
# folder, as a user makes them, with the distributions' own tools: their
# names, fields, files and modes, dependencies, copyright, licence and
# changelog, the verdicts of lintian and rpmlint, and the programs
# unpacked. CMake makes one test of each case where the build is
# configured with TEMPGRID_PACKAGE_TESTS, as every preset but the
# sanitized one is, and a plain configure, as distributions make, is not.
# usage: package-test.sh CASE BUILD-DIR CONFIG
#        package-test.sh --list
#        package-test.sh --writing
#        package-test.sh --time-limit
# The packages are to hold what the documents promise, for the programs
# that have their tables in tests/, and the protections that
# tests/lib-hardening.sh expects from TEMPGRID_CXXFLAGS and TEMPGRID_LDFLAGS.
# Each row that fails is reported, and the case fails at its end.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -u
label="package-test"
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99
# shellcheck source=lib-hardening.sh
. "$tests_dir/lib-hardening.sh" || exit 99
# shellcheck source=lib-shipped.sh
. "$tests_dir/lib-shipped.sh" || exit 99
usage="BUILD-DIR CONFIG"
time_limit=900

# make_packages GENERATOR...: runs cpack in the build folder, as a user
# does, for the GENERATORs, or for those that a plain cpack makes; sets
# $packages to what it says it made, which must be there.
make_packages() {
	local generators=() generator made
	for generator; do
		generators+=(-G "$generator")
	done
	# rpmbuild may report an error, such as a date in the %changelog that
	# it cannot read, and make the RPM all the same, which cpack lets
	# pass: what it reported is read after.
	rm -f "$build"/_CPack_Packages/*/RPM/rpmbuild*.err
	# cpack makes the RPM of a folder whose path has a blank through a
	# scratch folder in TMPDIR, here the case's.
	(cd "$build" && TMPDIR=$tmp "$tempgrid_cpack" "${generators[@]}" -C "$config") \
	    >"$tmp/cpack.log" 2>&1 || {
		! unfolded <"$tmp/cpack.log" | grep -q 'made of tracked files that differ' ||
		    unavailable "cpack packages only a build of the tree as committed, and the tracked files of this one differ from the commit"
		fail "cpack ${generators[*]} failed: $(cat "$tmp/cpack.log")"
	}
	local log
	for log in "$build"/_CPack_Packages/*/RPM/rpmbuild*.err; do
		[ ! -f "$log" ] || ! grep -q '^error: ' "$log" ||
		    bad "rpmbuild reported errors, which cpack let pass: $(grep '^error: ' "$log")"
	done
	packages=()
	while IFS= read -r made; do
		made=$(realpath -e "$made") || fail "cpack says that it made $made, which is not there"
		packages+=("$made")
	done < <(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$tmp/cpack.log")
}

# The Debian architecture that the compiler builds for, and rpm's name of
# it. The toolchain files name both for the packages of a cross build; the
# names here are the test's own, from dpkg and from rpm's conventions, so
# that a wrong name there fails.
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

# deb_file, rpm_file: the names that the packages of the build are to
# have, as BUILDING.md gives them.
deb_file() {
	echo "${tempgrid_name}_${tempgrid_version}_$(debian_arch).deb"
}
rpm_file() {
	echo "$tempgrid_name-$tempgrid_version-$tempgrid_rpm_release.$(rpm_arch).rpm"
}

# The Debian package: lintian at its most thorough finds nothing but what
# the packager turned off; its fields, files and modes, its dependencies as
# dpkg-shlibdeps finds them, its copyright and changelog; and its programs,
# unpacked.
case_deb() {
	need dpkg-deb dpkg-shlibdeps dpkg-parsechangelog dpkg-architecture file \
	    lintian readelf ar
	make_packages DEB
	[ ${#packages[@]} -eq 1 ] || fail "cpack -G DEB made ${packages[*]:-nothing}, expected one package"
	local package=${packages[0]} tag protection wanted expected_depends
	[ "${package##*/}" = "$(deb_file)" ] ||
	    bad "the package is named ${package##*/}"
	run_lintian "$tempgrid_name=$tempgrid_version" -- "$package"
	# Where the packager's flags turned a protection off, lintian says so;
	# a build that the project does not harden has what the compiler and
	# linker give by themselves.
	while read -r tag protection; do
		if [ "$tempgrid_harden" != ON ]; then
			allow_lintian_tags "$tag"
			continue
		fi
		wanted=$(expectation "$protection")
		[ "$wanted" = on ] || expect_lintian_tag "$tag" "what the packager turned off ($protection)"
	done <<-EOF
		hardening-no-fortify-functions fortify
		hardening-no-bindnow           bind-now
		hardening-no-relro             relro
	EOF
	expect_lintian_clean
	expect_equal Version "$(dpkg-deb -f "$package" Version)" "$tempgrid_version"
	expect_equal Maintainer "$(dpkg-deb -f "$package" Maintainer)" "$tempgrid_maintainer"
	expect_equal Homepage "$(dpkg-deb -f "$package" Homepage)" "$tempgrid_homepage"
	expect_equal Architecture "$(dpkg-deb -f "$package" Architecture)" "$(debian_arch)"
	[ "$(dpkg-deb -f "$package" Description | wc -l)" -gt 2 ] ||
	    bad "the package has no long description"
	expect_describes "the package's Description" "$(dpkg-deb -f "$package" Description)"
	expect_files "the package" deb "$(dpkg-deb -c "$package" | awk '!/^d/ { print $1, $6 }')"
	expect_modes "the package" "$(dpkg-deb -c "$package" | awk '{ print $1, $6 }')"
	expect_modes "the package's control part" \
	    "$(dpkg-deb --ctrl-tarfile "$package" | tar -tvf - | awk '{ print $1, $6 }')"
	expect_modes "the package's ar archive" \
	    "$(ar tv "$package" | awk '{ print "-" $1, $NF }')"

	unpack "$package" "$tmp/root"
	expect_programs "$tmp/root"
	# The package needs what dpkg-shlibdeps finds that its programs need,
	# which it knows only of this machine's libraries.
	if ! is_emulated; then
		mkdir -p "$tmp/root/debian"
		: >"$tmp/root/debian/control"
		expected_depends=$(cd "$tmp/root" && dpkg-shlibdeps -O usr/bin/* 2>&1 |
		    sed -n 's/^shlibs:Depends=//p')
		[ -n "$expected_depends" ] || harness_failure "dpkg-shlibdeps found no dependencies"
		expect_equal Depends "$(dpkg-deb -f "$package" Depends)" "$expected_depends"
	else
		# Here the package names libc6 of the newest glibc version whose
		# symbols its programs need on their target, as dpkg-shlibdeps
		# would from libc6's symbols.
		local newest file
		newest=$(for file in "$tmp/root/usr/bin/"*; do readelf --version-info "$file"; done |
		    sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -V | tail -n 1)
		[ -n "$newest" ] || harness_failure "readelf finds no glibc version in the programs"
		expect_equal Depends "$(dpkg-deb -f "$package" Depends)" "libc6 (>= $newest)"
	fi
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
	expect_equal "the changelog's version" \
	    "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)" "$tempgrid_version"
	expect_equal "the changelog's maintainer" \
	    "$(dpkg-parsechangelog -l "$tmp/changelog" -S Maintainer)" "$tempgrid_maintainer"
}

# The RPM: rpmlint finds no error or warning, beside a package made to draw
# both; its fields, files, modes, licence and requirements; and its
# programs, unpacked.
case_rpm() {
	need rpmbuild rpm rpmlint rpm2cpio cpio dpkg-architecture readelf
	make_packages RPM
	[ ${#packages[@]} -eq 1 ] || fail "cpack -G RPM made ${packages[*]:-nothing}, expected one package"
	local package=${packages[0]}
	[ "${package##*/}" = "$(rpm_file)" ] ||
	    bad "the package is named ${package##*/}"
	# rpm reads its arguments as patterns of its own, in which a quote,
	# as in a folder of O'Brien's, quotes.
	mkdir "$tmp/rpm"
	ln -s "$package" "$tmp/rpm/${package##*/}"
	package=$tmp/rpm/${package##*/}
	# Where the packager's flags made the stack executable, rpmlint says
	# so; a build that the project does not harden has what the compiler
	# and linker give by themselves.
	local wanted
	if [ "$tempgrid_harden" != ON ]; then
		rpmlint_allowed=("E: executable-stack")
	else
		wanted=$(expectation noexecstack)
		[ "$wanted" = on ] || rpmlint_expected=("E: executable-stack")
	fi
	expect_rpmlint_clean "$source_dir/packaging/rpmlint.toml" "$package"

	query() { rpm -qp --qf "$1" "$package" 2>/dev/null; }
	expect_equal Version "$(query '%{VERSION}-%{RELEASE}')" "$tempgrid_version-$tempgrid_rpm_release"
	expect_equal License "$(query '%{LICENSE}')" MIT
	expect_equal Packager "$(query '%{PACKAGER}')" "$tempgrid_maintainer"
	expect_equal URL "$(query '%{URL}')" "$tempgrid_homepage"
	expect_equal Arch "$(query '%{ARCH}')" "$(rpm_arch)"
	! query '%{SUMMARY}\n%{DESCRIPTION}' | grep -qi 'cpack\|no package description' ||
	    bad "Summary or description is CPack's default"
	[ "$(query '%{DESCRIPTION}' | wc -l)" -gt 2 ] ||
	    bad "the package has no long description"
	expect_describes "the package's description" "$(query '%{DESCRIPTION}')"
	expect_equal "the licence file" "$(query '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' | sed -n 's/^l //p')" \
	    "/usr/share/licenses/$tempgrid_name/LICENSE"
	# The package owns its files and its own folder, and no folder that
	# other packages share.
	expect_equal "the folders that it owns" \
	    "$(query '[%{FILEMODES:perms} %{FILENAMES}\n]' | sed -n 's/^d[^ ]* //p')" \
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

	unpack "$package" "$tmp/root"
	expect_programs "$tmp/root"
	cmp -s "$tmp/root/usr/share/licenses/$tempgrid_name/LICENSE" "$source_dir/LICENSE" ||
	    bad "the licence file is not LICENSE"
}

# A plain cpack makes the package of each format for the build's
# architecture, named as cpack -G names it, in the build folder, and
# nothing else.
case_cpack() {
	need rpmbuild dpkg-shlibdeps dpkg-architecture file
	local package names=()
	make_packages
	for package in "${packages[@]}"; do
		[ "$(dirname "$package")" = "$(realpath "$build")" ] ||
		    bad "cpack made $package outside the build folder"
		names+=("${package##*/}")
	done
	expect_equal "what cpack made" "$(printf '%s\n' "${names[@]}" | sort)" \
	    "$(printf '%s\n' "$(deb_file)" "$(rpm_file)" | sort)"
}

setup() {
	case_name=$1 build=$2 config=$3
	label="package $case_name"
	facts "$build"
	[ "$tempgrid_sanitize" = OFF ] ||
	    skip "a sanitized build needs the sanitizers' libraries and is not packaged"
}

run_cases "$@"
