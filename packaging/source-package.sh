#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the source package of a distribution for the tree that BUILD was
# configured from into BUILD/dist, beside what is there, in place of the
# source packages of its kind that an earlier run left: the tarball that
# dist makes, of the same bytes, with the recipe of packaging/ that it
# holds, the version, the day of the version, the maintainer and the home
# page of the build filled in.
#   deb  tempgrid_VERSION.orig.tar.gz, tempgrid_VERSION-1.debian.tar.xz
#        and tempgrid_VERSION-1.dsc, made by dpkg-source, with Debian's
#        copyright file of the build;
#   rpm  tempgrid-VERSION-1.src.rpm, made by rpmbuild -bs, where a snapshot
#        of VERSION has a caret for its plus, as Fedora writes it.
# It refuses where dist refuses. The packages are the same bytes wherever
# they are made, as the tarball is.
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
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

bash "$source_dir/packaging/dist.sh" "$tmp/dist" "$top" "$version" "$tempgrid_version_date" >/dev/null
# The files of the packages are dated as those of the tarball are.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
tarball=$tmp/dist/$top.tar.gz
tar -xzf "$tarball" -C "$tmp"
recipes=$tmp/$top/packaging

# filled FILE DAY-FORMAT: FILE with the version, as it is and as an RPM of
# Fedora's writes it, the version's day, as date(1) writes it in
# DAY-FORMAT, the maintainer and the home page filled in: @VERSION@,
# @RPM_VERSION@, @DATE@, @MAINTAINER@, @HOMEPAGE@.
filled() {
	local day
	day=$(LC_ALL=C date -u -d "$tempgrid_version_date" "$2")
	awk -v version="$version" -v rpm_version="${version//+/^}" -v day="$day" \
	    -v maintainer="${tempgrid_maintainer[*]}" -v homepage="${tempgrid_homepage[*]}" '
		{
			gsub(/@VERSION@/, version); gsub(/@RPM_VERSION@/, rpm_version)
			gsub(/@DATE@/, day); gsub(/@MAINTAINER@/, maintainer)
			gsub(/@HOMEPAGE@/, homepage)
			print
		}' "$1"
}

mkdir -p "$folder"
case $kind in
deb)
	debian=$tmp/$top/debian
	cp -r "$recipes/debian" "$debian"
	filled "$recipes/debian/changelog.in" "$tempgrid_debian_day_format" >"$debian/changelog"
	rm "$debian/changelog.in"
	awk -v maintainer="${tempgrid_maintainer[*]}" -v homepage="${tempgrid_homepage[*]}" '
		/^Maintainer:/ { $0 = "Maintainer: " maintainer }
		/^Homepage:/ { $0 = "Homepage: " homepage }
		{ print }' "$recipes/debian/control" >"$debian/control"
	cp "$build/packaging/copyright" "$debian/copyright"
	cp "$tarball" "$tmp/${name}_$version.orig.tar.gz"
	(cd "$tmp" && LC_ALL=C dpkg-source --build "$top") >"$tmp/dpkg-source.log" 2>&1 ||
	    fail "dpkg-source failed: $(cat "$tmp/dpkg-source.log")"
	rm -f "$folder/${name}"_*.orig.tar.gz "$folder/${name}"_*.debian.tar.* "$folder/${name}"_*.dsc
	made=("${name}_$version.orig.tar.gz" "${name}_$version-1.debian.tar.xz" "${name}_$version-1.dsc")
	;;
rpm)
	mkdir "$tmp/rpm" "$tmp/rpm/SOURCES"
	cp "$tarball" "$tmp/rpm/SOURCES/"
	filled "$recipes/fedora/$name.in" "$tempgrid_rpm_day_format" >"$tmp/rpm/$name.recipe"
	# The build host and time go into the package, which a build of the
	# same tree elsewhere is to give again.
	(cd "$tmp" && LC_ALL=C rpmbuild -bs --nodeps --define "_topdir $tmp/rpm" \
	    --define "_srcrpmdir $tmp" --define "_buildhost reproducible" \
	    --define "use_source_date_epoch_as_buildtime 1" \
	    --define "clamp_mtime_to_source_date_epoch 1" "$tmp/rpm/$name.recipe") \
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
