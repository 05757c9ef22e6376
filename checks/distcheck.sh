#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a release builds from what it ships: the tarball holds exactly
# the files that git tracks, and unpacked and made read-only it configures,
# builds and passes the whole test suite, packages included, in a folder of
# its own, and refuses to make a tarball of itself. Run as root, it does all
# that as nobody, so that the read-only tree holds and nothing needs root.
# usage: distcheck.sh TARBALL TOP-FOLDER
#        (or cmake --build build --target distcheck)
set -euo pipefail
label=distcheck
# shellcheck source=../tests/lib.sh
. "${0%/*}/../tests/lib.sh"

tarball=$(realpath "$1") top=$2
tar -tzf "$tarball" | sort >"$tmp/listed"
{
	git -C "$source_dir" ls-files | sed "s|^|$top/|"
	echo "$top/.tarball-version"
} | sort >"$tmp/tracked"
diff "$tmp/tracked" "$tmp/listed" >&2 || fail "the tarball is not the tracked files and .tarball-version"
tar -xzf "$tarball" -C "$tmp"
chmod -R a-w "$tmp/$top"

# The build is made by whoever runs the unpacked tree's own scripts, from a
# folder of its own, whatever the modes above the checkout, and in a locale
# that the machine lacks, as a packager's may be. The tree is no checkout,
# so dist refuses it, and makes no tarball; CPack's own source package,
# which would pack the whole folder, is not on offer.
mkdir "$tmp/work" "$tmp/work/no-locales"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
	chmod 755 "$tmp"
	chown nobody: "$tmp/work"
	as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)"
	    --clear-groups env HOME="$tmp/work" USER=nobody LOGNAME=nobody)
fi
cd "$tmp/work"
# shellcheck disable=SC2016 # for the user's bash to expand
"${as_user[@]}" env LOCPATH="$tmp/work/no-locales" LC_ALL=fr_FR.UTF-8 LANGUAGE=fr \
    bash -euo pipefail -c '
	label=distcheck
	. "$1/tests/lib.sh"
	fresh_build "$1" "$2" -DTEMPGRID_PACKAGE_TESTS=ON
	suite "$2"
	! cmake --build "$2" --target dist >"$tmp/dist.log" 2>&1 ||
	    fail "dist made a tarball of a tree that is no checkout"
	grep -q "not a git repository" "$tmp/dist.log" ||
	    fail "dist did not say why it failed: $(cat "$tmp/dist.log")"
	! compgen -G "$2/dist/*.tar.gz" >/dev/null || fail "dist left a tarball: $(ls "$2"/dist/*.tar.gz)"
	! cmake --build "$2" --target help | grep -q package_source ||
	    fail "CPack offers its package_source"
' distcheck "$tmp/$top" "$tmp/work/build"
echo "distcheck: ${tarball##*/} builds and passes its tests from a read-only tree, and is no tree to make one of"
