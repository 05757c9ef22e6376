#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what is shipped, by using it as a user or a distribution would: the
# install, the manual pages and the examples of the documents and the pages,
# the changelogs, and the Debian and RPM packages. The packages are cases
# of their own kind, which CMake makes where the build is configured with
# TEMPGRID_PACKAGE_TESTS, as every preset but the sanitized one is, and a
# plain configure, as distributions make, is not; CMake makes one test of
# each case.
# usage: ship-test.sh CASE BUILD-DIR CONFIG
#        ship-test.sh --list [case|package]
#        ship-test.sh --time-limit
# What is shipped is to hold what the documents promise, for the programs
# that have their tables in tests/, and the packages the protections that
# tests/hardening.sh expects from TEMPGRID_CXXFLAGS and TEMPGRID_LDFLAGS.
# Each check that fails is reported, and the case fails at its end.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -u
label=ship-test
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99
# shellcheck source=hardening.sh
. "$tests_dir/hardening.sh" || exit 99
# shellcheck source=lint.sh
. "$tests_dir/lint.sh" || exit 99
usage="BUILD-DIR CONFIG"
kinds=(case package)
time_limit=900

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

# expect_programs ROOT: the programs under ROOT/usr/bin print their tables
# and, as Debian's policy and Fedora's ask, search no folder of their own
# for libraries.
expect_programs() {
	local prog
	need_runnable
	for prog in $(programs); do
		prog=$1/usr/bin/$prog
		[ -f "$prog" ] || continue
		run "${tempgrid_emulator[@]}" "$prog" >"$out"
		expect_table "$prog" "$tests_dir/${prog##*/}.out"
		expect_no_search_path "$prog"
	done
}

# install_tree ROOT: the build installed with the prefix /usr into ROOT.
install_tree() {
	env DESTDIR="$1" "$tempgrid_cmake" --install "$build" --config "$config" \
	    --prefix /usr >"$tmp/install.log" 2>&1 ||
	    fail "the install failed: $(cat "$tmp/install.log")"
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

# ere TEXT: TEXT as an extended regular expression that matches it alone.
ere() {
	sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$1"
}

# section TEXT TITLE: the lines of a rendered page's section TITLE.
section() {
	awk -v title="$2" '$0 == title { inside = 1; next } /^[A-Z]/ { inside = 0 } inside' <<<"$1"
}

# statuses TEXT: the exit statuses that TEXT names, in order, one a line.
statuses() {
	grep -oE '(exits( with status)?|, and) [0-9]+\b' <<<"$1" | grep -oE '[0-9]+$' | sort -un
}

# Each page renders with man -l, titled and named for its program in
# section 1, with every section, the version and the date in its footer;
# says what a run shows; gives the exit statuses that the README gives;
# refers to the other programs in section 1; and lints with no warning from
# mandoc, which must find the fault of a page made to have one.
case_manual() {
	need mandoc man gzip
	need_runnable
	install_tree "$tmp/root"
	local prog other page pages=() lint rendered title readme want rows footer date see_also
	# The README's paragraph on what a program exits with.
	readme=$(awk '/^A program exits / { inside = 1 } inside && !NF { exit } inside' \
	    "$source_dir/README.md" | tr '\n' ' ')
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
		for title in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES DIAGNOSTICS "SEE ALSO"; do
			grep -q "^$title\$" <<<"$rendered" || bad "$prog.1 renders without $title"
		done
		# The footer names the version whole and the page's date,
		# wherever the formatter sets them: groff 1.22 ends the footer
		# with the version, 1.23 with the page's title.
		footer=" $(tail -n 1 <<<"$rendered" | tr -s ' ') "
		[[ $footer == *" tempgrid $tempgrid_version "* ]] ||
		    bad "$prog.1: the footer does not name the version $tempgrid_version:$footer"
		date=$(sed -n 's/^\.Dd //p' "$tmp/$prog.1")
		[[ -n $date && $footer == *" $date "* ]] ||
		    bad "$prog.1: the footer does not give the page's date, '$date':$footer"

		# What the page says that a run shows is what it shows.
		rows=$(($(wc -l <"$tests_dir/$prog.out") - 2))
		want="each of the $rows lines after them .* The whole table is $((rows + 2)) lines"
		section "$rendered" DESCRIPTION | unfolded | grep -qE "$want" ||
		    bad "$prog.1 does not say that the table has $rows rows after its titles, $((rows + 2)) lines in all: $(section "$rendered" DESCRIPTION)"
		run "${tempgrid_emulator[@]}" "$tmp/root/usr/bin/$prog" >/dev/full
		section "$rendered" DIAGNOSTICS | grep -qxE " *$(ere "$(cat "$err")")" ||
		    bad "$prog.1 does not show the diagnostic of a full device, '$(cat "$err")': $(section "$rendered" DIAGNOSTICS)"
		expect_equal "the exit statuses that $prog.1 gives" \
		    "$(statuses "$(section "$rendered" "EXIT STATUS" | unfolded)" | tr '\n' ' ')" \
		    "$(statuses "$readme" | tr '\n' ' ')"
		# Each page refers to the other programs, in the section that
		# they are installed in, as the reader sees the reference.
		see_also=" $(section "$(sed '$d' <<<"$rendered")" "SEE ALSO" | unfolded) "
		for other in $(programs); do
			[ "$other" != "$prog" ] || continue
			[[ $see_also =~ [^[:alnum:]_-]$other\(1\) ]] ||
			    bad "$prog.1 does not refer to $other(1) in its SEE ALSO:$see_also"
			[[ ! $see_also =~ [^[:alnum:]_-]$other\([^1] ]] ||
			    bad "$prog.1 refers to $other in a section that it is not installed in:$see_also"
		done
	done
	[ "$(statuses "$readme" | tr '\n' ' ')" = "0 1 " ] ||
	    harness_failure "the README does not give the exit statuses 0 and 1"
	lint=$(mandoc -Tlint -W warning "$tmp/faulty.1" "${pages[@]}" 2>&1)
	grep -q 'faulty\.1:.*WARNING: duplicate section title' <<<"$lint" ||
	    harness_failure "mandoc -Tlint missed the fault of a faulty page, so its silence proves nothing: $lint"
	lint=$(grep -v 'faulty\.1:' <<<"$lint")
	[ -z "$lint" ] || bad "the pages do not lint clean: $lint"
}

# The examples that the documents and the pages show, a command after "$ "
# and the lines that it prints, which are what the command prints where
# each program prints its table, tests/NAME.out. Where the README shows a
# program's diagnostic, it is the program's.
case_examples() {
	need man gzip
	need_runnable
	install_tree "$tmp/root"
	local prog document shown=0
	mkdir "$tmp/tables"
	for prog in $(programs); do
		printf '#!/bin/sh\nexec cat %q\n' "$tests_dir/$prog.out" >"$tmp/tables/$prog"
		chmod +x "$tmp/tables/$prog"
		gunzip -c "$tmp/root/usr/share/man/man1/$prog.1.gz" | roff_examples >"$tmp/$prog.examples"
		examples "$prog.1" <"$tmp/$prog.examples"
	done
	for document in "${documents[@]}"; do
		markdown_examples <"$source_dir/$document" >"$tmp/$document.examples"
		examples "$document" <"$tmp/$document.examples"
	done
	[ "$shown" -gt 0 ] || harness_failure "no example found that shows what it prints"
	for prog in $(programs); do
		grep -qw -- "$prog" "$source_dir/README.md" || bad "README.md does not name $prog"
	done
	for prog in $(programs); do
		grep -q "\`$prog: write error: " "$source_dir/README.md" || continue
		run "${tempgrid_emulator[@]}" "$tmp/root/usr/bin/$prog" >/dev/full
		grep -qF "\`$(cat "$err")\`" "$source_dir/README.md" ||
		    bad "README.md shows another diagnostic than $prog's on a full device, '$(cat "$err")'"
	done
}

# roff_examples: the lines of the page's literal displays, as they read.
roff_examples() {
	sed -n '/^\.Bd -literal/,/^\.Ed/{/^\./d;p}' |
	    sed 's/\\-/-/g; s/\\&//g; s/\\e/\\/g'
}

# markdown_examples: the lines of a document's blocks of code.
markdown_examples() {
	awk '/^```/ { inside = !inside; print ""; next } inside'
}

# examples WHERE: each command shown in the lines read, after "$ ", that is
# followed by what it prints, up to the next command or an empty line,
# prints that, but for blanks at the ends of lines, which a page cannot
# show.
examples() {
	local where=$1 line command='' shown_lines=()
	while IFS= read -r line || [ -n "$command" ]; do
		if [[ -n $command && ( -z $line || $line == '$ '* ) ]]; then
			[ ${#shown_lines[@]} -eq 0 ] || example "$where" "$command" "${shown_lines[@]}"
			command=
		fi
		if [[ $line == '$ '* ]]; then
			command=${line#\$ } shown_lines=()
		elif [ -n "$command" ]; then
			shown_lines+=("$line")
		fi
	done
}

# example WHERE COMMAND LINE...: COMMAND, run where each program prints its
# table, prints the LINEs.
example() {
	local where=$1 command=$2 printed
	shift 2
	shown=$((shown + 1))
	printed=$(cd "$tmp" && env LC_ALL=C PATH="$tmp/tables:$PATH" bash -c "$command" 2>&1 |
	    sed 's/[[:space:]]*$//')
	expect_equal "$where: what \$ $command prints" "$printed" \
	    "$(printf '%s\n' "$@" | sed 's/[[:space:]]*$//')"
}

# An install into a DESTDIR holds bin/NAME, mode 0755, and
# share/man/man1/NAME.1.gz, mode 0644, for each program and nothing else,
# and its programs print their tables. Made under umask 077, as root's may
# be, its folders are still 0755, for every user to find the programs and
# pages in them.
case_install() {
	(umask 077 && install_tree "$tmp/root")
	expect_files "the install" - "$(cd "$tmp/root" && find . ! -type d -printf '%M %P\n')"
	expect_modes "the install under umask 077" "$(cd "$tmp/root" && find . -mindepth 1 -printf '%M %P\n')"
	expect_programs "$tmp/root"
}

# changelog_row ROW DEBIAN RPM VERSION MARKDOWN-LINE...: a CHANGELOG.md of
# those lines makes, for VERSION (or - for its newest release), the Debian
# changelog DEBIAN and the RPM %changelog RPM, whole; or, where DEBIAN is
# "error:", stops with the message RPM.
changelog_row() {
	local row=$1 debian=$2 rpm=$3 version=$4 versioned=()
	shift 4
	printf '%s\n' "$@" >"$tmp/CHANGELOG.md"
	[ "$version" = - ] || versioned=(-DVERSION="$version" -DDATE=2026-12-24T10:15:00Z)
	rm -f "$tmp/changelog" "$tmp/rpm-changelog"
	"$tempgrid_cmake" -DMARKDOWN="$tmp/CHANGELOG.md" -DNAME=tempgrid \
	    -DMAINTAINER="Pat O'Brien <pat@example.org>" -DRELEASE=1 "${versioned[@]}" \
	    -DDEBIAN="$tmp/changelog" -DRPM="$tmp/rpm-changelog" \
	    -P "$source_dir/cmake/changelog.cmake" >"$tmp/log" 2>&1
	status=$?
	if [ "$debian" = error: ]; then
		# CMake folds its messages.
		if [ "$status" -eq 0 ] || ! unfolded <"$tmp/log" | grep -qF "$rpm"; then
			bad "$row: expected to stop with '$rpm', saw status $status: $(cat "$tmp/log")"
		fi
		return
	fi
	[ "$status" -eq 0 ] || bad "$row: status $status: $(cat "$tmp/log")" || return
	expect_equal "$row: the Debian changelog" "$(cat "$tmp/changelog")" "$debian"
	expect_equal "$row: the RPM changelog" "$(cat "$tmp/rpm-changelog")" "$rpm"
}

# The packages' changelogs, made from CHANGELOG.md for releases and a
# snapshot, whole, and the headings that stop the configure step.
case_changelog() {
	local releases=("## 1.1.0 (2026-12-24)" "" "- The newest release; with a semicolon." \
	    "  Its second line." "" "## 1.0.0 (2026-12-22)" "" "- The first release.")
	local debian_releases rpm_releases
	debian_releases="tempgrid (1.1.0) unstable; urgency=medium

  * The newest release; with a semicolon.
    Its second line.

 -- Pat O'Brien <pat@example.org>  Thu, 24 Dec 2026 00:00:00 +0000

tempgrid (1.0.0) unstable; urgency=medium

  * The first release.

 -- Pat O'Brien <pat@example.org>  Tue, 22 Dec 2026 00:00:00 +0000"
	rpm_releases="* Thu Dec 24 2026 Pat O'Brien <pat@example.org> - 1.1.0-1
- The newest release; with a semicolon.
  Its second line.

* Tue Dec 22 2026 Pat O'Brien <pat@example.org> - 1.0.0-1
- The first release."
	changelog_row "releases, newest first" "$debian_releases" "$rpm_releases" - \
	    "# Changelog" "" "Prose, and a list that is no release's:" "- Not a change." "" \
	    "${releases[@]}"
	changelog_row "an Unreleased section above the releases, of a release" \
	    "$debian_releases" "$rpm_releases" - \
	    "# Changelog" "" "## Unreleased" "" "- Not yet released." "" "${releases[@]}"
	changelog_row "an Unreleased section, of a snapshot" \
	    "tempgrid (1.1.0+2.gabcdef0) UNRELEASED; urgency=medium

  * Not yet released.

 -- Pat O'Brien <pat@example.org>  Thu, 24 Dec 2026 10:15:00 +0000

$debian_releases" \
	    "* Thu Dec 24 2026 Pat O'Brien <pat@example.org> - 1.1.0+2.gabcdef0-1
- Not yet released.

$rpm_releases" 1.1.0+2.gabcdef0 \
	    "# Changelog" "" "## Unreleased" "" "- Not yet released." "" "${releases[@]}"
	changelog_row "an Unreleased section below a release" error: \
	    "CHANGELOG.md:4: an Unreleased section goes above the releases: ## Unreleased" - \
	    "# Changelog" "## 1.0.0 (2026-12-22)" "- The first release." \
	    "## Unreleased" "- Not yet released."
	changelog_row "a heading that is no release" error: \
	    "CHANGELOG.md:3: not a release heading (## VERSION (YYYY-MM-DD)) or ## Unreleased: ## Next" - \
	    "## Unreleased" "- Not yet released." "## Next" "## 1.0.0 (2026-12-22)"
	changelog_row "no release" error: \
	    "CHANGELOG.md: no release heading" - "## Unreleased" "- Not yet released."
	changelog_row "a version that is no snapshot of the newest release" error: \
	    "1.0.1 is neither the newest release" 1.0.1 "${releases[@]}"
}

# The Debian package: lintian at its most thorough finds nothing but what
# the packager turned off; its fields, files and modes, its dependencies as
# dpkg-shlibdeps finds them, its copyright and changelog; and its programs,
# unpacked.
package_deb() {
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
package_rpm() {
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
package_cpack() {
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
	label="ship $case_name"
	facts "$build"
	if [ "$(type -t "package_${case_name//-/_}")" = function ] &&
	    [ "$tempgrid_sanitize" != OFF ]; then
		skip "a sanitized build needs the sanitizers' libraries and is not packaged"
	fi
}

run_cases "$@"
