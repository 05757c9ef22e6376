#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The paths that users take beyond the README's commands, in a clone of
# the last commit: a configure in the source folder, which is refused and
# writes no tracked file; a manual page edited after a build, whose edit
# the rebuild installs; a commit after a build, whose version the next
# build takes; and a checkout that another user owns, whose configure and
# dist say why git refused it, in git's words, and never override it. Run
# as root, which the last needs.
# usage: user-paths.sh
set -euo pipefail
label=user-paths
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

need_root "to be another user than the checkout's owner"
chmod 755 "$tmp"
clone=$tmp/clone
git clone -q "$source_dir" "$clone"
commit() {
	git -C "$clone" -c user.name=user-paths -c user.email=user-paths@example.org \
	    commit -qam "$1"
}

echo "-- a configure in the source folder, named as it is and through a link"
ln -s "$clone" "$tmp/link"
for folder in . "$tmp/link"; do
	! (cd "$clone" && cmake -S . -B "$folder") >"$tmp/in-source.log" 2>&1 ||
	    fail "a configure in the source folder, as $folder, went ahead: $(cat "$tmp/in-source.log")"
	# CMake folds its message, indenting each line after the first.
	sed -z 's/\n  */ /g' "$tmp/in-source.log" |
	    grep -qF 'Build in a folder of its own, such as build (cmake -B build):' ||
	    fail "a configure in the source folder, as $folder, did not say why it stopped and what to type: $(cat "$tmp/in-source.log")"
	changed=$(git -C "$clone" status --porcelain --untracked-files=no)
	[ -z "$changed" ] || fail "a configure in the source folder, as $folder, wrote tracked files: $changed"
	git -C "$clone" clean -qfdx
done

echo "-- a page edited after a build, and a commit after it"
build=$tmp/build
fresh_build "$clone" "$build"
edit="An edit of the page after a build."
printf '.Pp\n%s\n' "$edit" >>"$clone/celsgrid/celsgrid.1"
quietly cmake --build "$build"
quietly env DESTDIR="$tmp/edited" cmake --install "$build"
gunzip -c "$tmp/edited/usr/local/share/man/man1/celsgrid.1.gz" | grep -qxF "$edit" ||
    fail "the rebuild after an edit of the page installed the page as it was"
commit "Edit the page after a build"
quietly cmake --build "$build"
facts "$build"
# shellcheck disable=SC2154 # a fact of the build
[[ $tempgrid_version == *".g$(git -C "$clone" rev-parse --short=7 HEAD)" ]] ||
    fail "the build after a commit has the version $tempgrid_version, not the commit's"

echo "-- a checkout that another user owns"
work=$tmp/work
mkdir "$work"
chown nobody: "$work"
as_nobody "$work"
! "${nobody[@]}" cmake -S "$clone" -B "$work/build" >"$tmp/owned.log" 2>&1 ||
    fail "nobody configured root's checkout, which git is to refuse: $(cat "$tmp/owned.log")"
grep -q 'dubious ownership' "$tmp/owned.log" ||
    fail "the configure of another user's checkout did not give git's reason: $(cat "$tmp/owned.log")"
! "${nobody[@]}" bash "$clone/packaging/dist.sh" "$work/dist" tempgrid 1.0.0 2026-12-22 \
    >"$tmp/dist.log" 2>&1 || fail "dist made a tarball of another user's checkout"
grep -q 'git cannot say which checkout.*dubious ownership' "$tmp/dist.log" ||
    fail "dist did not give git's reason for refusing another user's checkout: $(cat "$tmp/dist.log")"
! compgen -G "$work/dist/*" >/dev/null || fail "dist left a tarball: $(ls "$work/dist")"
echo "user-paths: each path works, or stops saying why"
