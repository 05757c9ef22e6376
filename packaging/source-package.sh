#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the source package of a distribution for the tree that BUILD was
# configured from into BUILD/dist, beside what is there, in place of the
# source packages of its kind that an earlier run left: the tarball that
# dist makes, of the same bytes, with the recipe of packaging/ that it
# holds, the version, the day of the version in UTC, the maintainer, the
# home page and the description of the build filled in.
#   deb  tempgrid_VERSION.orig.tar.gz, tempgrid_VERSION-1.debian.tar.xz
#        and tempgrid_VERSION-1.dsc, made by dpkg-source, with Debian's
#        copyright file of the build;
#   rpm  tempgrid-VERSION-1.src.rpm, made by rpmbuild -bs, which holds the
#        recipe as tempgrid.spec, where a snapshot of VERSION has a caret
#        for its plus, as Fedora writes it, and requires what Fedora's
#        build of it would require.
# It refuses where dist refuses. The packages are the same bytes wherever,
# whenever and by whomever they are made, under any umask, as the tarball
# is.
# usage: source-package.sh deb|rpm BUILD   (cmake --build BUILD --target dsc, srpm)
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -euo pipefail

fail() {
	printf 'source-package: %s\n' "$*" >&2
	exit 1
}

if [ $# -ne 2 ] || [[ $1 != @(deb|rpm) ]]; then
	fail "usage: source-package.sh deb|rpm BUILD"
fi
kind=$1 build=$(realpath "$2")
source_dir=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
[ -f "$build/tempgrid-facts.sh" ] || fail "$2 is not a configured build"
# shellcheck source=/dev/null
. "$build/tempgrid-facts.sh"
name=$tempgrid_name version=$tempgrid_version top=$tempgrid_tarball release=$tempgrid_rpm_release
tools=(dpkg-source)
[ "$kind" = deb ] || tools=(rpmbuild)
for tool in "${tools[@]}"; do
	type -P "$tool" >/dev/null || fail "$tool is needed and missing"
done
folder=$build/dist
# The files of the source packages are for everyone to read, whatever the
# umask of who makes them, which the modes that they hold would carry.
umask 022
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

bash "$source_dir/packaging/dist.sh" "$tmp/dist" "$top" "$version" "$tempgrid_version_date" >/dev/null
# The files of the packages are dated as those of the tarball are.
# shellcheck source=source-date.sh
. "$source_dir/packaging/source-date.sh"
source_date_epoch "$source_dir" 2>"$tmp/git.log" ||
    fail "git cannot give the commit's time: $(cat "$tmp/git.log")"
tarball=$tmp/dist/$top.tar.gz
tar -xzf "$tarball" -C "$tmp"
recipes=$tmp/$top/packaging

# filled FILE DAY-FORMAT: FILE with these filled in, each as it is given,
# whatever characters it holds: @VERSION@, and @RPM_VERSION@, as an RPM of
# Fedora's writes it; @DATE@, the version's day in UTC, as date(1) writes
# it in DAY-FORMAT; @MAINTAINER@, @HOMEPAGE@; and the RPM's @SUMMARY@ and
# @DESCRIPTION@. awk takes the values from its environment, which, unlike
# its -v, reads no backslash as an escape.
filled() {
	local day
	day=$(LC_ALL=C date -u -d "$tempgrid_version_date" "$2")
	VERSION=$version RPM_VERSION=${version//+/^} DATE=$day \
	    MAINTAINER="${tempgrid_maintainer[*]}" HOMEPAGE="${tempgrid_homepage[*]}" \
	    SUMMARY="${tempgrid_rpm_summary[*]}" DESCRIPTION="${tempgrid_description[*]}" \
	    awk -f "$source_dir/packaging/filled.awk" "$1"
}

mkdir -p "$folder"
case $kind in
deb)
	debian=$tmp/$top/debian
	cp -r "$recipes/debian" "$debian"
	filled "$recipes/debian/changelog.in" "$tempgrid_debian_day_format" >"$debian/changelog"
	rm "$debian/changelog.in"
	MAINTAINER="${tempgrid_maintainer[*]}" HOMEPAGE="${tempgrid_homepage[*]}" awk '
		/^Maintainer:/ { $0 = "Maintainer: " ENVIRON["MAINTAINER"] }
		/^Homepage:/ { $0 = "Homepage: " ENVIRON["HOMEPAGE"] }
		{ print }' "$recipes/debian/control" >"$debian/control"
	cp "$build/packaging/copyright" "$debian/copyright"
	# dpkg-source packs the files of debian/ with their own modes, which
	# a copy takes from the file that it copies, made under the umask of
	# whoever configured the build.
	chmod -R a+rX,go-w "$debian"
	cp "$tarball" "$tmp/${name}_$version.orig.tar.gz"
	(cd "$tmp" && LC_ALL=C dpkg-source --build "$top") >"$tmp/dpkg-source.log" 2>&1 ||
	    fail "dpkg-source failed: $(cat "$tmp/dpkg-source.log")"
	rm -f "$folder/${name}"_*.orig.tar.gz "$folder/${name}"_*.debian.tar.* "$folder/${name}"_*.dsc
	made=("${name}_$version.orig.tar.gz" "${name}_$version-1.debian.tar.xz" "${name}_$version-1.dsc")
	;;
rpm)
	mkdir "$tmp/rpm" "$tmp/rpm/SOURCES"
	cp "$tarball" "$tmp/rpm/SOURCES/"
	filled "$recipes/fedora/$name.in" "$tempgrid_rpm_day_format" >"$tmp/$name.spec"
	# rpm keeps the recipe, expanded, in the package, and so the folders
	# that it names, which are the same relative ones wherever it is
	# made; and the requirements that it expands, for which it reads
	# Fedora's macros, as Fedora's build system would give them.
	defines=()
	for define in "${tempgrid_rpm_reproducible[@]}"; do
		defines+=(--define "$define")
	done
	(cd "$tmp" && LC_ALL=C rpmbuild -bs --nodeps --load "$recipes/fedora/macros" \
	    --define "_topdir rpm" --define "_srcrpmdir ." "${defines[@]}" "$name.spec") \
	    >"$tmp/rpmbuild.log" 2>&1 || fail "rpmbuild failed: $(cat "$tmp/rpmbuild.log")"
	rm -f "$folder/${name}"-*.src.rpm
	made=("$name-${version//+/^}-$release.src.rpm")
	;;
esac
for file in "${made[@]}"; do
	[ -f "$tmp/$file" ] || fail "made no $file: $(ls "$tmp")"
	mv "$tmp/$file" "$folder/"
	echo "source-package: wrote $folder/$file"
done
