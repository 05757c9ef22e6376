#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian package and the RPM that cpack makes in the build
# folder, as a user makes them, with the distributions' own tools: their
# names, fields, files and modes, dependencies, copyright, licence and
# changelog, the verdicts of lintian and rpmlint, and the programs
# unpacked; and the source packages that the dsc and srpm targets make.
# CMake makes one test of each case where the build is configured with
# TEMPGRID_PACKAGE_TESTS, as every preset but the sanitized one is, and a
# plain configure, as distributions make, is not.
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
		unfolded <"$tmp/cpack.log" >"$tmp/cpack.said"
		! grep -q 'made of tracked files that differ' "$tmp/cpack.said" ||
		    unavailable "cpack packages only a build of the tree as committed, and the tracked files of this one differ from the commit"
		fail "cpack ${generators[*]} failed: $(errors_first "$tmp/cpack.log")"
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
	# What the package holds, its control part and its ar archive, each
	# listed whole before it is read.
	local contents control members
	contents=$(dpkg-deb -c "$package") || fail "dpkg-deb cannot list $package"
	dpkg-deb --ctrl-tarfile "$package" >"$tmp/control.tar" || fail "dpkg-deb cannot give the control part of $package"
	control=$(tar -tvf "$tmp/control.tar") || fail "tar cannot list the control part of $package"
	members=$(ar tv "$package") || fail "ar cannot list $package"
	expect_files "the package" deb "$(awk '!/^d/ { print $1, $6 }' <<<"$contents")"
	expect_modes "the package" "$(awk '{ print $1, $6 }' <<<"$contents")"
	expect_modes "the package's control part" "$(awk '{ print $1, $6 }' <<<"$control")"
	expect_modes "the package's ar archive" "$(awk '{ print "-" $1, $NF }' <<<"$members")"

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
	expect_equal "copyright's Source, where the sources are to be had" \
	    "$(sed -n 's/^Source: //p' "$doc/copyright")" "$tempgrid_homepage"
	# Every line of the licence's terms is in it, indented by one blank.
	sed -n '/^Permission/,$s/^\(.\)/ \1/p' "$source_dir/LICENSE" >"$tmp/terms" ||
	    harness_failure "sed cannot read LICENSE"
	[ -s "$tmp/terms" ] || harness_failure "LICENSE has no terms after its Permission"
	! grep -vxFf "$doc/copyright" "$tmp/terms" >"$tmp/terms.missing" ||
	    bad "copyright lacks the licence's full text: $(cat "$tmp/terms.missing")"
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

	query() { rpm -qp --qf "$1" "$package" 2>"$tmp/query.err" || fail "rpm cannot query $package: $(cat "$tmp/query.err")"; }
	expect_equal Version "$(query '%{VERSION}-%{RELEASE}')" "$tempgrid_version-$tempgrid_rpm_release"
	expect_equal License "$(query '%{LICENSE}')" MIT
	expect_equal Packager "$(query '%{PACKAGER}')" "$tempgrid_maintainer"
	expect_equal URL "$(query '%{URL}')" "$tempgrid_homepage"
	expect_equal Arch "$(query '%{ARCH}')" "$(rpm_arch)"
	local described files
	described=$(query '%{SUMMARY}\n%{DESCRIPTION}') || exit
	! grep -qi 'cpack\|no package description' <<<"$described" ||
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
	files=$(query '[%{FILEMODES:perms} %{FILENAMES}\n]') || exit
	expect_files "the package" rpm "$(grep -v '^d' <<<"$files")"
	expect_modes "the package" "$files"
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

# made_by TARGET [BUILD]: the build's TARGET, dist, dsc or srpm, as a user
# runs it, or, with BUILD, a build folder of the case's own (fixture), the
# script of the dsc or srpm target on that; sets $made to the files that
# it says that it wrote, which must be there. Where the tree differs from
# its commit, which dist refuses, and so the source packages, the case
# cannot run.
made_by() {
	local target=$1 kind=deb line
	[ "$target" = dsc ] || kind=rpm
	if [ $# -eq 1 ]; then
		"$tempgrid_cmake" --build "$build" --config "$config" --target "$target" \
		    >"$tmp/$target.log" 2>&1
	else
		bash "$source_dir/packaging/source-package.sh" "$kind" "$2" >"$tmp/$target.log" 2>&1
	fi || {
		unfolded <"$tmp/$target.log" >"$tmp/$target.said"
		! grep -q 'the tracked files differ from the commit' "$tmp/$target.said" ||
		    unavailable "the tarball and the source packages are made only of the tree as committed, and the tracked files of this one differ from the commit"
		fail "the $target target failed: $(cat "$tmp/$target.log")"
	}
	made=()
	while IFS= read -r line; do
		[ -f "$line" ] || fail "the $target target says that it wrote $line, which is not there"
		made+=("$line")
	done < <(sed -n 's/^\(source-package\|dist\): wrote //p' "$tmp/$target.log")
}

# fixture FACT...: a build folder of the case's own, with the build's
# facts, and the FACTs (lines of bash, such as "tempgrid_maintainer=(...)")
# after them, and the build's copyright file, which the source packages'
# script reads.
fixture() {
	local dir
	dir=$(mktemp -d "$tmp/fixture.XXXXXX") || harness_failure "mktemp failed"
	mkdir "$dir/packaging"
	cp "$build/packaging/copyright" "$dir/packaging/" || harness_failure "the build has no copyright file"
	{ cat "$build/tempgrid-facts.sh" && printf '%s\n' "$@"; } >"$dir/tempgrid-facts.sh"
	echo "$dir"
}

# The source packages are made only of a git checkout of the tree, as the
# tarball is.
need_checkout() {
	[ -e "$source_dir/.git" ] ||
	    skip "the source packages are made of a git checkout of the tree, as dist makes its tarball, and this tree is none"
}

# odd_fixture: a build folder of the case's own whose facts are those of
# another snapshot, of another day, dated past midnight in UTC, when it is
# still New Year's Eve in New York, where the rows run; and of a maintainer
# whose name holds what awk and sed would read as their own.
odd_maintainer='Tom & Jerry \t @VERSION@ <tj@example.org>'
odd_fixture() {
	fixture "tempgrid_maintainer=($(printf %q "$odd_maintainer"))" \
	    "tempgrid_version=('$tempgrid_version.1')" \
	    "tempgrid_tarball=('$tempgrid_name-$tempgrid_version.1')" \
	    "tempgrid_version_date=('2027-01-01T04:30:00Z')"
}

# expect_same_bytes WHAT FOLDER: the files of $made are those of FOLDER,
# by name and bytes, each that differs a failing row.
expect_same_bytes() {
	local what=$1 file
	expect_equal "the files that $what wrote" "$(printf '%s\n' "${made[@]##*/}" | sort)" \
	    "$(ls "$2")"
	for file in "${made[@]}"; do
		cmp -s "$file" "$2/${file##*/}" || bad "$what wrote other bytes of ${file##*/}"
	done
}

# expect_replaced WHAT: the source packages that odd_fixture's build made
# of its version, put into the build's dist/, are gone after WHAT, the
# last run of the build's target there.
expect_replaced() {
	local left
	left=$(find "$build/dist" -name "*$tempgrid_version.1*" -o -name "*${tempgrid_version//+/^}.1*")
	[ -z "$left" ] || bad "$1 left the source packages of another version: $left"
}

# made_under UMASK TARGET: made_by TARGET, under UMASK, and a copy of what
# it made in $tmp/made-UMASK.
made_under() {
	local umask
	umask=$(umask)
	umask "$1"
	made_by "$2"
	umask "$umask"
	mkdir "$tmp/made-$1"
	cp "${made[@]}" "$tmp/made-$1/"
}

# The Debian source package: the three files that BUILDING.md names, of
# which the tarball is dist's, byte for byte; each unpacks, with the
# maintainer, home page, copyright and changelog of the build, whose day is
# the version's in UTC, and files of modes for everyone to read, whatever
# the umask. It is the same bytes made again, under another umask, from
# another folder and of a copyright file that only its owner can read;
# its files are dated by a SOURCE_DATE_EPOCH of the caller's, and its
# changelog by the commit's day still; it replaces those of an earlier
# version; and a maintainer's name is kept as given.
case_dsc() {
	need_checkout
	need dpkg-source dpkg-parsechangelog
	local version=$tempgrid_version-1 dsc root odd private dated
	made_by dist
	made_under 077 dsc
	expect_equal "the files that the dsc target wrote" "$(printf '%s\n' "${made[@]##*/}" | sort)" \
	    "$(printf '%s\n' "${tempgrid_name}_$version.debian.tar.xz" "${tempgrid_name}_$version.dsc" \
	    "${tempgrid_name}_$tempgrid_version.orig.tar.gz" | sort)"
	cmp -s "$build/dist/$tempgrid_tarball.tar.gz" "$build/dist/${tempgrid_name}_$tempgrid_version.orig.tar.gz" ||
	    bad "the orig.tar.gz is not the tarball that dist makes"
	dsc=$build/dist/${tempgrid_name}_$version.dsc
	tar -tvJf "$build/dist/${tempgrid_name}_$version.debian.tar.xz" | awk '{ print $1, $6 }' \
	    >"$tmp/debian.files"
	grep -q ' debian/control$' "$tmp/debian.files" ||
	    harness_failure "tar lists no debian/control in the debian.tar.xz: $(cat "$tmp/debian.files")"
	expect_modes "the debian.tar.xz, made under umask 077" "$(cat "$tmp/debian.files")"
	root=$tmp/unpacked
	dpkg-source -x "$dsc" "$root" >"$tmp/unpack.log" 2>&1 || fail "dpkg-source -x failed: $(cat "$tmp/unpack.log")"
	expect_equal "debian/control's Maintainer" "$(sed -n 's/^Maintainer: //p' "$root/debian/control")" \
	    "$tempgrid_maintainer"
	expect_equal "debian/control's Homepage" "$(sed -n 's/^Homepage: //p' "$root/debian/control")" \
	    "$tempgrid_homepage"
	cmp -s "$root/debian/copyright" "$build/packaging/copyright" || bad "debian/copyright is not the build's"
	expect_equal "debian/copyright's Source" "$(sed -n 's/^Source: //p' "$root/debian/copyright")" \
	    "$tempgrid_homepage"
	expect_debian_changelog "$root/debian/changelog" "$version" "$tempgrid_maintainer" \
	    "$(LC_ALL=C date -u -d "$tempgrid_version_date" +'%a, %d %b %Y')"

	# A second later, whatever the clock gives is another time; and a
	# build configured under umask 077 has a copyright file of its
	# configurer's alone, whose mode a copy would keep.
	sleep 1
	private=$(fixture)
	chmod 600 "$private/packaging/copyright" || harness_failure "chmod of the fixture's copyright failed"
	made_by dsc "$private"
	expect_same_bytes "the dsc target of a build in another folder, a second later, under another umask, whose copyright file is its configurer's alone" \
	    "$tmp/made-077"
	# A SOURCE_DATE_EPOCH of the caller's dates the files, as it does the
	# tarball's, and the changelog keeps the commit's day.
	dated=$(fixture)
	SOURCE_DATE_EPOCH=1700000000 made_by dsc "$dated"
	expect_equal "the times of the debian.tar.xz's files, under SOURCE_DATE_EPOCH=1700000000" \
	    "$(TZ=UTC0 tar --full-time -tvJf "$dated/dist/${tempgrid_name}_$version.debian.tar.xz" |
	    awk '{ print $4, $5 }' | sort -u)" "2023-11-14 22:13:20"
	dpkg-source -x "$dated/dist/${tempgrid_name}_$version.dsc" "$tmp/dated" >"$tmp/unpack.log" 2>&1 ||
	    fail "dpkg-source -x failed: $(cat "$tmp/unpack.log")"
	expect_debian_changelog "$tmp/dated/debian/changelog" "$version" "$tempgrid_maintainer" \
	    "$(LC_ALL=C date -u -d "$tempgrid_version_date" +'%a, %d %b %Y')"
	odd=$(odd_fixture)
	TZ=EST5EDT made_by dsc "$odd"
	dpkg-source -x "$odd/dist/${tempgrid_name}_$tempgrid_version.1-1.dsc" "$tmp/odd" >"$tmp/unpack.log" 2>&1 ||
	    fail "dpkg-source -x of an odd maintainer's package failed: $(cat "$tmp/unpack.log")"
	expect_equal "debian/control's Maintainer, of an odd name" \
	    "$(sed -n 's/^Maintainer: //p' "$tmp/odd/debian/control")" "$odd_maintainer"
	expect_debian_changelog "$tmp/odd/debian/changelog" "$tempgrid_version.1-1" "$odd_maintainer" \
	    "Fri, 01 Jan 2027"
	cp "${made[@]}" "$build/dist/"
	made_by dsc
	expect_replaced "the dsc target"
}

# expect_debian_changelog FILE VERSION MAINTAINER DAY: the Debian
# changelog FILE has one entry, of VERSION, by MAINTAINER, on DAY.
expect_debian_changelog() {
	expect_equal "the version of $1" "$(dpkg-parsechangelog -l "$1" -S Version)" "$2"
	expect_equal "the maintainer of $1" "$(dpkg-parsechangelog -l "$1" -S Maintainer)" "$3"
	[[ $(dpkg-parsechangelog -l "$1" -S Date) == "$4 "* ]] ||
	    bad "$1 is dated $(dpkg-parsechangelog -l "$1" -S Date), expected the day $4"
	expect_equal "the entries of $1" "$(grep -c '^ -- ' "$1")" 1
}

# The RPM source package: named as BUILDING.md names it, it holds dist's
# tarball and the recipe as tempgrid.spec, which rpm's tools and Fedora
# look for, with the version, summary, description, maintainer and day of
# the build; rpmlint finds nothing in it, which reads the recipe; it
# requires what the recipe asks of Fedora's build of it on this machine,
# valgrind too where Fedora has it; and its files are everyone's to read,
# root's, of a fixed build host. It is the same bytes made again, under
# another umask and from another folder; it replaces the source package of
# an earlier version; and a maintainer's name is kept as given.
case_srpm() {
	need_checkout
	need rpmbuild rpm rpmspec rpm2cpio cpio rpmlint
	local rpm_version=${tempgrid_version//+/^} srpm recipe summary requires arch odd
	made_by dist
	made_under 077 srpm
	expect_equal "the files that the srpm target wrote" "${made[*]##*/}" \
	    "$tempgrid_name-$rpm_version-$tempgrid_rpm_release.src.rpm"
	# rpm reads its arguments as patterns of its own, in which a quote,
	# as in a folder of O'Brien's, quotes.
	mkdir "$tmp/rpm"
	srpm=$tmp/rpm/${made[0]##*/}
	ln -s "${made[0]}" "$srpm"
	expect_equal "what the source package holds, made under umask 077" \
	    "$(rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}:%{FILEGROUPNAME} %{FILENAMES}\n]' "$srpm" | sort)" \
	    "$(printf '%s\n' "-rw-r--r-- root:root $tempgrid_tarball.tar.gz" \
	    "-rw-r--r-- root:root $tempgrid_name.spec" | sort)"
	expect_equal "the source package's build host" "$(rpm -qp --qf '%{BUILDHOST}' "$srpm")" reproducible
	unpack "$srpm" "$tmp/unpacked-srpm"
	cmp -s "$tmp/unpacked-srpm/$tempgrid_tarball.tar.gz" "$build/dist/$tempgrid_tarball.tar.gz" ||
	    bad "the source package holds another tarball than dist's"
	recipe=$tmp/unpacked-srpm/$tempgrid_name.spec
	expect_equal "the recipe's Version" "$(sed -n 's/^Version: *//p' "$recipe")" "$rpm_version"
	# The Debian recipe's synopsis, with a capital, as rpmlint asks.
	summary=$(sed -n 's/^Description: //p' "$source_dir/packaging/debian/control")
	expect_equal "the recipe's Summary" "$(sed -n 's/^Summary: *//p' "$recipe")" "${summary^}"
	expect_describes "the recipe's %description" "$(sed -n '/^%description/,/^%prep/p' "$recipe")"
	expect_equal "the tarball that the recipe's Source0 names" \
	    "$(rpmspec --load "$source_dir/packaging/fedora/macros" -P "$recipe" 2>/dev/null |
	    sed -n 's|^Source0: *.*/||p')" "$tempgrid_tarball.tar.gz"
	expect_rpm_changelog "$srpm" "$tempgrid_maintainer" \
	    "$(LC_ALL=C date -u -d "$tempgrid_version_date" +'%a %b %d %Y')"
	# What Fedora's build on this machine needs: every BuildRequires of
	# the recipe, valgrind only where Fedora builds valgrind.
	arch=$(rpm --eval '%{_arch}')
	requires=$(sed -n '/^%ifarch %{valgrind_arches}$/,/^%endif$/!s/^BuildRequires: *//p' "$recipe")
	if [[ " $(rpm --load "$source_dir/packaging/fedora/macros" --eval '%{valgrind_arches}') " == *" $arch "* ]]; then
		requires+=$'\nvalgrind'
	fi
	expect_equal "what the source package requires" \
	    "$(rpm -qpR "$srpm" | grep -v '^rpmlib(' | sort)" "$(sort <<<"$requires")"
	expect_rpmlint_clean "$(fedora_rpmlint)" "$srpm"

	# A second later, whatever the clock gives is another time.
	sleep 1
	made_by srpm "$(fixture)"
	expect_same_bytes "the srpm target of a build in another folder, a second later, under another umask" \
	    "$tmp/made-077"
	odd=$(odd_fixture)
	TZ=EST5EDT made_by srpm "$odd"
	ln -s "${made[0]}" "$tmp/rpm/odd.src.rpm"
	expect_rpm_changelog "$tmp/rpm/odd.src.rpm" "$odd_maintainer" "Fri Jan 01 2027"
	cp "${made[@]}" "$build/dist/"
	made_by srpm
	expect_replaced "the srpm target"
}

# expect_rpm_changelog SRPM MAINTAINER DAY: the RPM SRPM has one entry in
# its %changelog, by MAINTAINER, on DAY.
expect_rpm_changelog() {
	expect_equal "the %changelog of ${1##*/}" \
	    "$(rpm -qp --qf '[%{CHANGELOGTIME:day} %{CHANGELOGNAME}\n]' "$1" | sed 's/ - [^ ]*$//')" \
	    "$3 $2"
}

setup() {
	case_name=$1 build=$2 config=$3
	label="package $case_name"
	facts "$build"
	[ "$tempgrid_sanitize" = OFF ] ||
	    skip "a sanitized build needs the sanitizers' libraries and is not packaged"
}

run_cases "$@"
