#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the changelogs of the packages, which cmake/changelog.cmake makes
# from a CHANGELOG.md, on small ones of the case's own: the entries of
# releases and snapshots, whole, in UTC whatever the zone, and the headings
# that stop the configure step; and that Debian's own reader takes each.
# CMake makes one test of each case.
# usage: changelog-test.sh CASE BUILD-DIR [CONFIG]
#        changelog-test.sh --list
#        changelog-test.sh --writing
#        changelog-test.sh --time-limit
# Each row that fails is reported, and the case fails at its end.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -u
label=changelog-test
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99
usage="BUILD-DIR [CONFIG]"
time_limit=120
# Each case writes only into its scratch folder.
leaves_build=(entries parses)

# The maintainer of every entry.
maintainer="Pat O'Brien <pat@example.org>"

# changelog_row ROW DEBIAN RPM VERSION MARKDOWN-LINE...: a CHANGELOG.md of
# those lines makes, for VERSION (or - for its newest release), the Debian
# changelog DEBIAN and the RPM %changelog RPM, whole, in UTC and in New
# York's zone alike (a zone of POSIX's form, which needs no time zone
# database); or, where DEBIAN is "stops: TEXT", stops, saying TEXT. With
# $parsed set, each Debian changelog is instead to read back in
# dpkg-parsechangelog, as the version of its first entry, with no warning.
# A snapshot's entry is dated the first of January 2027, 04:30 UTC, which
# is still New Year's Eve in New York.
changelog_row() {
	local row=$1 debian=$2 rpm=$3 version=$4 versioned=() zone
	shift 4
	printf '%s\n' "$@" >"$tmp/CHANGELOG.md"
	[ "$version" = - ] || versioned=(-DVERSION="$version" -DDATE=2027-01-01T04:30:00Z)
	for zone in UTC EST5EDT; do
		rm -f "$tmp/changelog" "$tmp/rpm-changelog"
		env TZ="$zone" "$tempgrid_cmake" -DMARKDOWN="$tmp/CHANGELOG.md" -DNAME=tempgrid \
		    -DMAINTAINER="$maintainer" -DRELEASE=1 "${versioned[@]}" \
		    -DDEBIAN="$tmp/changelog" -DRPM="$tmp/rpm-changelog" \
		    -P "$source_dir/cmake/changelog.cmake" >"$tmp/log" 2>&1
		status=$?
		if [[ $debian == "stops: "* ]]; then
			[ -n "${parsed-}" ] || expect_stopped "$row, in $zone" "${debian#stops: }" "$(cat "$tmp/log")"
			continue
		fi
		[ "$status" -eq 0 ] || bad "$row, in $zone: status $status: $(cat "$tmp/log")" || continue
		if [ -n "${parsed-}" ]; then
			dpkg-parsechangelog -l "$tmp/changelog" -S Version >"$tmp/parsed" 2>"$tmp/parse.err"
			expect_equal "$row, in $zone: dpkg-parsechangelog's version" "$(cat "$tmp/parsed")" \
			    "$(sed -n '1s/^tempgrid (\([^)]*\)).*/\1/p' "$tmp/changelog")"
			[ ! -s "$tmp/parse.err" ] ||
			    bad "$row, in $zone: dpkg-parsechangelog warns: $(cat "$tmp/parse.err")"
			continue
		fi
		expect_equal "$row, in $zone: the Debian changelog" "$(cat "$tmp/changelog")" "$debian"
		expect_equal "$row, in $zone: the RPM changelog" "$(cat "$tmp/rpm-changelog")" "$rpm"
	done
}

# Two releases, newest first, and the entries that the packages' changelogs
# are to have of them.
releases=("## 1.1.0 (2026-12-24)" "" "- The newest release; with a semicolon." \
    "  Its second line." "" "## 1.0.0 (2026-12-22)" "" "- The first release.")
debian_releases="tempgrid (1.1.0) unstable; urgency=medium

  * The newest release; with a semicolon.
    Its second line.

 -- $maintainer  Thu, 24 Dec 2026 00:00:00 +0000

tempgrid (1.0.0) unstable; urgency=medium

  * The first release.

 -- $maintainer  Tue, 22 Dec 2026 00:00:00 +0000"
rpm_releases="* Thu Dec 24 2026 $maintainer - 1.1.0-1
- The newest release; with a semicolon.
  Its second line.

* Tue Dec 22 2026 $maintainer - 1.0.0-1
- The first release."

# snapshot_row ROW VERSION CHANGE MARKDOWN-LINE...: for VERSION, a snapshot
# after 1.1.0, those lines make changelogs whose first entry, of the
# snapshot, holds CHANGE alone, above the entries of the two releases.
snapshot_row() {
	local row=$1 version=$2 change=$3
	shift 3
	changelog_row "$row" "tempgrid ($version) UNRELEASED; urgency=medium

  * $change

 -- $maintainer  Fri, 01 Jan 2027 04:30:00 +0000

$debian_releases" "* Fri Jan 01 2027 $maintainer - $version-1
- $change

$rpm_releases" "$version" "$@"
}

# stop_row ROW TEXT VERSION MARKDOWN-LINE...: for VERSION (or - for its
# newest release), those lines stop the configure step, which says TEXT.
stop_row() {
	local row=$1 text=$2 version=$3
	shift 3
	changelog_row "$row" "stops: $text" - "$version" "$@"
}

# The packages' changelogs, made from CHANGELOG.md for releases and
# snapshots, whole, and the headings that stop the configure step.
case_entries() {
	changelog_row "releases, newest first" "$debian_releases" "$rpm_releases" - \
	    "# Changelog" "" "Prose, and a list that is no release's:" "- Not a change." "" \
	    "${releases[@]}"
	changelog_row "an Unreleased section above the releases, of a release" \
	    "$debian_releases" "$rpm_releases" - \
	    "# Changelog" "" "## Unreleased" "" "- Not yet released." "" "${releases[@]}"
	snapshot_row "an Unreleased section, of a snapshot" 1.1.0+2.gabcdef0 "Not yet released." \
	    "# Changelog" "" "## Unreleased" "" "- Not yet released." "" "${releases[@]}"
	snapshot_row "no Unreleased section, of a snapshot" 1.1.0+3.gabcdef0 \
	    "Changes after 1.1.0, not yet released." "# Changelog" "" "${releases[@]}"
	stop_row "an Unreleased section below a release" \
	    "CHANGELOG.md:4: an Unreleased section goes above the releases: ## Unreleased" - \
	    "# Changelog" "## 1.0.0 (2026-12-22)" "- The first release." \
	    "## Unreleased" "- Not yet released."
	stop_row "a heading that is no release" \
	    "CHANGELOG.md:3: not a release heading (## VERSION (YYYY-MM-DD)) or ## Unreleased: ## Next" - \
	    "## Unreleased" "- Not yet released." "## Next" "## 1.0.0 (2026-12-22)"
	stop_row "no release" "CHANGELOG.md: no release heading" - \
	    "## Unreleased" "- Not yet released."
	stop_row "a version that is no snapshot of the newest release" \
	    "1.0.1 is neither the newest release" 1.0.1 "${releases[@]}"
}

# Each Debian changelog of the entries case reads back in
# dpkg-parsechangelog, Debian's own reader, without a warning.
case_parses() {
	need dpkg-parsechangelog
	local parsed=1
	case_entries
}

setup() {
	case_name=$1 build=$2
	label="changelog $case_name"
	facts "$build"
}

run_cases "$@"
