#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The paths that users take beyond the documents' commands, in a clone of
# the last commit: a configure in the source folder, named as it is and
# through a link, which is refused and writes no tracked file; a manual
# page edited after a build, whose edit the rebuild installs; a commit
# after a build, whose version the next build takes; dist of a tree whose
# tracked files differ from the commit, staged or not, which it refuses;
# cpack's refusal of a build of uncommitted changes, or of a tree that
# moved since, and its words where the tools that a package needs are
# missing, each named at once, with a Debian package that the README
# installs for the package cases, or a source package is asked for; the RPM of a build folder whose path
# has a blank, made through TMPDIR, or through /tmp where TMPDIR has a
# blank too; the source packages of a build folder whose path has a blank
# and a quote, made through a TMPDIR with a blank; a checkout that another
# user owns, whose configure and dist say why git refused it, in git's
# words, and never override it; root's install and packages of a build
# that a user made of a checkout that the user owns, which need no git,
# and whose root's files in _CPack_Packages root then removes, as
# BUILDING.md says, after which the user packages there again; root's CI
# in that checkout, twice at once, which must pass and leave it as it was;
# and a clone too shallow for its version. Run as root, which the other
# user needs.
# usage: user-paths.sh
set -uo pipefail
label=user-paths
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

require_root "to be another user than the checkout's owner"
clone=$tmp/clone
clone_of "$source_dir" "$clone"
# commit_all MESSAGE [OPTION...]: commits every tracked change of the clone.
commit_all() {
	git -C "$clone" -c user.name=user-paths -c user.email=user-paths@example.org \
	    commit -qam "$@" || harness_failure "git cannot commit in $clone"
}
# in_clone GIT-ARGUMENT...: git, run in the clone, which is to do as told.
in_clone() {
	git -C "$clone" "$@" || harness_failure "git $* failed in $clone"
}
# append FILE TEXT: TEXT added to the end of FILE, as its last lines.
append() {
	printf '%s\n' "$2" >>"$1" || harness_failure "$1 cannot be written"
}

echo "-- a configure in the source folder, named as it is and through a link"
ln -s "$clone" "$tmp/link" || harness_failure "ln -s failed"
for folder in . "$tmp/link"; do
	require_stopped "a configure in the source folder, as $folder" \
	    'Build in a folder of its own, such as build (cmake -B build):' \
	    env -C "$clone" cmake -S . -B "$folder"
	changed=$(git -C "$clone" status --porcelain --untracked-files=no)
	[ -z "$changed" ] || fail "a configure in the source folder, as $folder, wrote tracked files: $changed"
	in_clone clean -qfdx
done

echo "-- a page edited after a build, and a commit after it"
build=$tmp/build
fresh_build "$clone" "$build"
edit="An edit of the page after a build."
append "$clone/celsgrid/celsgrid.1" ".Pp
$edit"
quietly cmake --build "$build"
quietly env DESTDIR="$tmp/edited" cmake --install "$build"
page=$(gunzip -c "$tmp/edited/usr/local/share/man/man1/celsgrid.1.gz") ||
    fail "the rebuild after an edit of the page installed no page that gunzip can read"
grep -qxF "$edit" <<<"$page" || fail "the rebuild after an edit of the page installed the page as it was"
commit_all "Edit the page after a build"
quietly cmake --build "$build"
facts "$build"
# shellcheck disable=SC2154 # a fact of the build
[[ $tempgrid_version == *".g$(git -C "$clone" rev-parse --short=7 HEAD)" ]] ||
    fail "the build after a commit has the version $tempgrid_version, not the commit's"

echo "-- dist of a tree whose tracked files differ from the commit, staged or not"
append "$clone/README.md" "An uncommitted line."
require_dist_refused "$build" "the tracked files differ from the commit"
in_clone add README.md
require_dist_refused "$build" "the tracked files differ from the commit"
in_clone reset -q --hard
quietly cmake --build "$build"

echo "-- cpack of a tree as committed, or not, and of one that moved since the build"
# cpack_refuses BUILD WHAT WHY: cpack -G DEB, run by root in BUILD,
# refuses to package WHAT, saying WHY (an extended regular expression),
# and makes no package.
cpack_refuses() {
	rm -f "$1"/*.deb || harness_failure "the packages in $1 cannot be removed"
	require_stopped -E "cpack -G DEB of $2" "$3" env -C "$1" cpack -G DEB
	! compgen -G "$1/*.deb" >/dev/null || fail "cpack left a package of $2: $(ls "$1")"
}
append "$clone/celsgrid/celsgrid.1" ".Pp
An edit that no build has made."
cpack_refuses "$build" "an edit made after the build" "differ from the commit .* celsgrid/celsgrid.1 "
in_clone add celsgrid/celsgrid.1
quietly cmake --build "$build"
cpack_refuses "$build" "a staged edit" "differ from the commit .* celsgrid/celsgrid.1 "
in_clone reset -q --hard
append "$clone/untracked" "A file that git does not track."
quietly cmake --build "$build"
(cd "$build" && quietly cpack -G DEB) || exit
rm "$clone/untracked" || harness_failure "$clone/untracked cannot be removed"
# The package of a later commit replaces the earlier one, whose version may
# sort after it by name, as +100 sorts before +99.
commit_all "A commit between two packages" --allow-empty
quietly cmake --build "$build"
(cd "$build" && quietly cpack -G DEB) || exit
facts "$build"
# shellcheck disable=SC2154 # facts of the build
[ "$(cd "$build" && echo *.deb)" = "$(cd "$build" && echo "${tempgrid_name}_${tempgrid_version}_"*.deb)" ] ||
    fail "two cpacks of two commits left $(cd "$build" && echo *.deb), expected the package of $tempgrid_version alone"
in_clone checkout -q HEAD~1
cpack_refuses "$build" "a build of the commit before the one checked out" "the tree has moved since"
in_clone checkout -q -
quietly cmake --build "$build"

echo "-- cpack without the tools that a package needs, and for a source package"
for row in "DEB dpkg" "DEB dpkg-shlibdeps" "DEB file" "RPM rpmbuild"; do
	read -r generator tool <<<"$row"
	require_stopped "cpack -G $generator without $tool" "$tool (Debian's " \
	    env -C "$build" PATH="$(path_without "$tool")" cpack -G "$generator"
done
# The Debian packages of the tools that the packages need beyond the
# build's, which cpack names at once, are among those that the README
# installs for the package cases.
package_tools=$(block_installs "package-tools as root") ||
    fail "the README marks no block that installs the package cases' tools"
for row in "DEB dpkg dpkg-shlibdeps file" "RPM rpmbuild"; do
	read -r generator tools <<<"$row"
	# shellcheck disable=SC2086 # the tools, one a word
	require_stopped "cpack -G $generator without $tools" "needs what is missing here" \
	    env -C "$build" PATH="$(path_without $tools)" cpack -G "$generator"
	named=$(unfolded <"$tmp/stopped.log")
	named=$(grep -o "(Debian's [a-z0-9.+-]* package)" <<<"$named") ||
	    fail "cpack -G $generator without $tools named no Debian package: $(cat "$tmp/stopped.log")"
	while IFS= read -r package; do
		package=${package#"(Debian's "} package=${package%" package)"}
		grep -qxF -- "$package" <<<"$package_tools" ||
		    bad "cpack -G $generator without $tools named the Debian package $package, which the README does not install for the package cases: $(unfolded <<<"$package_tools")"
	done <<<"$named"
done
require_stopped "cpack's source package" "made by the dist target" \
    env -C "$build" cpack --config packaging/CPackSourceConfig.cmake

echo "-- the RPM of a build folder whose path has a blank, made through TMPDIR"
blank="$tmp/with a blank"
fresh_build "$clone" "$blank"
mkdir "$tmp/scratch" || harness_failure "mkdir $tmp/scratch failed"
for run in first second; do
	(cd "$blank" && TMPDIR="$tmp/scratch" quietly cpack -G RPM) || exit
	left=$(compgen -G "$tmp/scratch/tempgrid-rpm.*" | wc -l)
	[ "$left" -eq 1 ] ||
	    fail "after the $run cpack, TMPDIR holds $left scratch folders, expected the last one: $(ls "$tmp/scratch")"
done

# Where TMPDIR has a blank too, the scratch folder goes to /tmp, whose
# link the next such run would remove, and this one does.
mkdir "$tmp/scratch with a blank" || harness_failure "mkdir $tmp/scratch with a blank failed"
rm -f "$blank"/*.rpm
(cd "$blank" && TMPDIR="$tmp/scratch with a blank" quietly cpack -G RPM) || exit
compgen -G "$blank/*.rpm" >/dev/null || fail "cpack -G RPM made no package where TMPDIR too has a blank"
[ -z "$(ls -A "$tmp/scratch with a blank")" ] ||
    fail "cpack -G RPM made its scratch folder in a TMPDIR with a blank: $(ls -A "$tmp/scratch with a blank")"
through_tmp=
for link in /tmp/tempgrid-rpm.*/packages; do
	[ "$(readlink "$link")" = "$blank" ] || continue
	through_tmp=1
	rm -rf "${link%/packages}"
done
[ -n "$through_tmp" ] || fail "cpack -G RPM, where TMPDIR has a blank, made the RPM through no link in /tmp"

echo "-- the source packages of a build folder whose path has a blank and a quote"
# They are made, and moved there, through a scratch folder in TMPDIR, here
# with a blank too.
quoted="$tmp/Pat O'Brien's build"
fresh_build "$clone" "$quoted" -DBUILD_TESTING=OFF
for target in dsc srpm; do
	(cd "$quoted" && TMPDIR="$tmp/scratch with a blank" quietly cmake --build . --target "$target") ||
	    exit
done
for pattern in '*.orig.tar.gz' '*.debian.tar.xz' '*.dsc' '*.src.rpm'; do
	compgen -G "$quoted/dist/$pattern" >/dev/null ||
	    fail "the dsc and srpm targets of a build folder whose path has a blank and a quote made no $pattern: $(ls "$quoted/dist")"
done

echo "-- a checkout that another user owns"
work=$tmp/work
{ mkdir "$work" && chown nobody: "$work"; } || harness_failure "$work cannot be made nobody's"
as_nobody "$work"
# git's own reason, in the words of the user's language.
! refusal=$("${nobody[@]}" git -C "$clone" rev-parse --show-toplevel 2>&1 >/dev/null) ||
    harness_failure "git answered nobody for root's checkout, which it is to refuse"
refusal=$(head -n 1 <<<"$refusal" | tr -s " ")
[ -n "$refusal" ] || harness_failure "git refused nobody root's checkout, saying nothing"
require_stopped "nobody's configure of root's checkout, which git refuses" "$refusal" \
    "${nobody[@]}" cmake -S "$clone" -B "$work/build"
require_refused "$work/dist" "$refusal" "${nobody[@]}" \
    bash "$clone/packaging/dist.sh" "$work/dist" tempgrid-1.0.0 1.0.0 2026-12-22

echo "-- root's install and packages of a build of nobody's own checkout"
owned=$work/owned
clone_of "$clone" "$owned"
chown -R nobody: "$owned" || harness_failure "chown of $owned failed"
by_nobody() {
	"${nobody[@]}" "$@" >"$tmp/nobody.log" 2>&1 || fail "as nobody, $* failed: $(cat "$tmp/nobody.log")"
}
by_nobody cmake -S "$owned" -B "$work/owned-build"
by_nobody cmake --build "$work/owned-build"
quietly cmake --install "$work/owned-build" --prefix "$tmp/prefix"
by_nobody env DESTDIR="$work/stage" cmake --install "$work/owned-build"
by_nobody cmake --install "$work/owned-build" --prefix "$work/prefix"
(cd "$work/owned-build" && quietly cpack -G DEB) || exit
compgen -G "$work/owned-build/*.deb" >/dev/null || fail "root's cpack made no package of nobody's build"
rm -rf "$work/owned-build/_CPack_Packages"
(cd "$work/owned-build" && by_nobody cpack -G DEB) || exit
append "$owned/celsgrid/celsgrid.1" ".Pp
An uncommitted edit."
by_nobody cmake --build "$work/owned-build"
cpack_refuses "$work/owned-build" "a build of nobody's uncommitted changes" \
    "differ from the commit .* celsgrid/celsgrid.1 "
by_nobody git -C "$owned" -c user.name=nobody -c user.email=nobody@example.org commit -qam edited
cpack_refuses "$work/owned-build" "a build of nobody's made before the last commit" \
    "the tree has moved since"
# Root's cpack builds again what it packages, of a checkout whose git
# refuses root, and is to see an edit of a source that the user has not
# built.
by_nobody cmake --build "$work/owned-build"
append "$owned/fahrgrid/fahrgrid.cpp" "// An edit that no build has made."
cpack_refuses "$work/owned-build" "an edit of nobody's that no build has made" \
    "differ from the commit .* fahrgrid/fahrgrid.cpp "

echo "-- root's CI in a user's checkout, twice at once"
# Each run passes, and leaves the checkout as it found it: nothing of
# root's in it.
find "$owned" ! -user nobody >"$tmp/roots.before" || harness_failure "find cannot list $owned"
runs=()
for run in 1 2; do
	bash "$owned/.ci/run" shellcheck format >"$tmp/ci-$run.log" 2>&1 &
	runs+=("$!")
done
for run in 1 2; do
	wait "${runs[run - 1]}" || bad "root's CI in nobody's checkout, run $run of two at once, failed:
$(cat "$tmp/ci-$run.log")"
done
find "$owned" ! -user nobody | diff "$tmp/roots.before" - ||
    bad "root's CI left files in nobody's checkout that nobody cannot write"

echo "-- a clone too shallow to know its version"
git clone -q --depth 2 "file://$clone" "$tmp/shallow" || harness_failure "git cannot make a shallow clone"
require_stopped "the configure of a clone that does not reach back to the release" \
    "fetch --unshallow" cmake -S "$tmp/shallow" -B "$tmp/shallow-build"

[ "$failed" -eq 0 ] || exit 1
echo "user-paths: each path works, or stops saying why"
