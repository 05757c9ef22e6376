#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the source tarball the way distributions do, with their own tools
# and recipes of their own kind (checks/distro): Debian's source and binary
# packages with dpkg-buildpackage, and the RPMs of a recipe in Fedora's
# style, debug information and its sources included, with rpmbuild. Both run
# the test suite as a build root does: as nobody, with a clean environment
# but CI=true, in a French locale, with the locale sources hidden and no
# pseudo-terminal. lintian and rpmlint must then find nothing in what the
# tarball gave. Last, the tests of the installed programs that the Debian
# recipe declares (debian/tests/control) run against what each package
# holds, as a distribution's tests of its installed package do.
# Run it as root, which it needs to hide the locale sources and the
# terminals, and to lay the packages over /usr, in mount namespaces of
# their own, and to build as nobody. Everything that nobody uses is in a
# folder of its own, whatever the modes above the checkout.
# usage: distro-build.sh   (SOURCE_DATE_EPOCH defaults to the commit's time)
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -euo pipefail
label=distro-build
# shellcheck source=../tests/lib.sh
. "${0%/*}/../tests/lib.sh"

[ "$(id -u)" -eq 0 ] ||
    fail "run it as root: it hides the locale sources and builds as nobody"
need dpkg-buildpackage dh lintian rpmbuild find-debuginfo eu-strip rpmlint unshare \
    setpriv localedef dpkg-deb rpm2cpio cpio
recipes=$source_dir/checks/distro
commit_time

# The tarball, and the facts of the tree that it is made of.
quietly cmake -S "$source_dir" -B "$tmp/dist" -DBUILD_TESTING=OFF
quietly cmake --build "$tmp/dist" --target dist
facts "$tmp/dist"
top=$tempgrid_name-$tempgrid_version
tarball=$tmp/dist/dist/$top.tar.gz

# recipe TEMPLATE DAY-FORMAT: TEMPLATE with the version, as it is and as
# an RPM of Fedora's writes it, and the day filled in.
recipe() {
	sed -e "s/@VERSION@/$tempgrid_version/" -e "s/@RPM_VERSION@/${tempgrid_version//+/^}/" \
	    -e "s/@DATE@/$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" "$2")/" "$1"
}

# Nobody's folder: the Debian tree, with the tarball as the upstream one,
# the rpmbuild tree, a home, and a French locale.
work=$tmp/work
deb=$work/debian rpm=$work/rpmbuild
mkdir -p "$deb" "$rpm/SOURCES" "$work/home" "$work/locales"
cp "$tarball" "$deb/${tempgrid_name}_$tempgrid_version.orig.tar.gz"
tar -xzf "$tarball" -C "$deb"
cp -r "$recipes/debian" "$deb/$top/"
recipe "$recipes/debian/changelog.in" -R >"$deb/$top/debian/changelog"
rm "$deb/$top/debian/changelog.in"
cp "$tmp/dist/packaging/copyright" "$deb/$top/debian/copyright"
cp "$tarball" "$rpm/SOURCES/"
fedora_recipe=$rpm/$tempgrid_name.recipe
recipe "$recipes/fedora/tempgrid.in" '+%a %b %d %Y' >"$fedora_recipe"
cp "$recipes/fedora/macros" "$rpm/"
quietly localedef -i fr_FR -f UTF-8 "$work/locales/fr_FR.UTF-8"
chmod 755 "$tmp"
chown -R nobody: "$work"

# How nobody starts each command: with a clean environment, in French.
nobody=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups
	env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/home" USER=nobody
	LOGNAME=nobody LOCPATH="$work/locales" LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8
	LANGUAGE=fr SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH")

# as_distribution DIR COMMAND...: runs COMMAND in DIR as a build root would.
as_distribution() {
	(cd "$1" && shift && isolated empty:/usr/share/i18n empty:/dev/pts -- \
	    "${nobody[@]}" CI=true DEB_BUILD_OPTIONS="parallel=$(nproc)" "$@")
}

# suite_ran LOG: the package build ran the test suite and it passed, where
# the cases that need a terminal skipped, saying why, and the others ran.
suite_ran() {
	grep -q '100% tests passed' "$1" || fail "the test suite did not run: $(cat "$1")"
	grep -q 'terminal-faults: a pseudo-terminal (.*) is missing' "$1" ||
	    fail "the cases that need a terminal did not say that it was missing: $(cat "$1")"
}

# lintian_read LOG PACKAGE...: lintian's classification of each PACKAGE in
# LOG shows that it read it; it is silent on a package that it finds
# clean, and so where it did not read it.
lintian_read() {
	local log=$1 package
	shift
	for package; do
		grep -q "^C: $package: " "$log" ||
		    fail "lintian did not report reading $package: $(cat "$log")"
	done
}

# Tags that belong to the minimal recipe, not to the tarball: it is no
# real upload, which would close the bug that asked for the package, and
# the home page is a placeholder, with no releases to watch or describe.
recipe_tags=(initial-upload-closes-no-bugs debian-watch-file-is-missing
	upstream-metadata-file-is-missing)

echo "-- Debian: dpkg-buildpackage -us -uc"
as_distribution "$deb/$top" dpkg-buildpackage -us -uc >"$tmp/deb.log" 2>&1 ||
    fail "dpkg-buildpackage failed: $(cat "$tmp/deb.log")"
suite_ran "$tmp/deb.log"
as_distribution "$work" lintian -L '>=classification' --pedantic --display-info \
    --display-experimental "$deb"/*.changes >"$tmp/lintian" 2>&1 ||
    fail "lintian failed: $(cat "$tmp/lintian")"
lintian_read "$tmp/lintian" "$tempgrid_name" "$tempgrid_name source"
grep -v '^C: ' "$tmp/lintian" |
    grep -vE " ($(IFS='|'; echo "${recipe_tags[*]}"))( |$)" >"$tmp/ours" || true
[ ! -s "$tmp/ours" ] || fail "lintian: $(cat "$tmp/ours")"
deb_package=("$deb/${tempgrid_name}_$tempgrid_version-1_"*.deb)
# dh_strip has put each program's debug information in the -dbgsym package.
dpkg-deb -c "$deb/$tempgrid_name-dbgsym_$tempgrid_version-1_"*.deb |
    grep -c '/\.build-id/.*\.debug$' | grep -qx "$(programs | wc -l)" ||
    fail "the -dbgsym package lacks the programs' debug information"

echo "-- Fedora: rpmbuild -ba"
as_distribution "$work" rpmbuild -ba --nodeps --load="$rpm/macros" \
    --define "_topdir $rpm" "$fedora_recipe" >"$tmp/rpm.log" 2>&1 ||
    fail "rpmbuild failed: $(cat "$tmp/rpm.log")"
suite_ran "$tmp/rpm.log"
# rpmlint reads every settings file of the folder that it is given, and
# counts the packages that it checked.
mkdir "$tmp/rpmlint"
cp "$source_dir/packaging/rpmlint.toml" "$tmp/rpmlint/project.toml"
cp "$recipes/fedora/rpmlint.toml" "$tmp/rpmlint/recipe.toml"
rpms=("$rpm"/RPMS/*/*.rpm "$rpm"/SRPMS/*.rpm)
rpmlint -c "$tmp/rpmlint" "${rpms[@]}" >"$tmp/lint" 2>&1 || true
grep -q "^ *${#rpms[@]} packages and 0 specfiles checked; 0 errors, 0 warnings" "$tmp/lint" ||
    fail "rpmlint: $(cat "$tmp/lint")"
rpm -qpl "$rpm"/RPMS/*/"$tempgrid_name-debugsource-"*.rpm >"$tmp/sources"
for prog in $(programs); do
	grep -q "/$prog/$prog\.cpp$" "$tmp/sources" ||
	    fail "the debugsource package lacks $prog.cpp: $(cat "$tmp/sources")"
done
rpm_package=("$rpm"/RPMS/*/"$tempgrid_name-${tempgrid_version//+/^}-1."*.rpm)

# The Debian recipe's tests of the installed package, run as autopkgtest
# runs them: from the source tree, as nobody, here with the package's
# contents lying over /usr, unpacked and not installed on the machine.
test_command=$(sed -n 's/^Test-Command: //p' "$recipes/debian/tests/control")
[ -n "$test_command" ] || fail "debian/tests/control declares no Test-Command"
installed_tests() {
	echo "-- $1: $test_command"
	(cd "$deb/$top" && isolated "usr:$2" -- "${nobody[@]}" TEMPGRID_STRICT=1 \
	    bash -c "$test_command") >"$tmp/installed.log" 2>&1 ||
	    fail "the tests of the installed $1 failed: $(cat "$tmp/installed.log")"
	grep ' passed, ' "$tmp/installed.log"
}
mkdir "$work/deb-root" "$work/rpm-root"
dpkg-deb -x "${deb_package[0]}" "$work/deb-root"
(cd "$work/rpm-root" && rpm2cpio "${rpm_package[0]}" | cpio -idm --quiet)
installed_tests "Debian package" "$work/deb-root"
installed_tests RPM "$work/rpm-root"
echo "distro-build: the tarball builds, tests and packages the distributions' way"
