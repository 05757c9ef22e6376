#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the source tarball TOP.tar.gz into FOLDER, in place of whatever
# FOLDER held: the files that git tracks, under the top folder TOP, and
# .tarball-version, which holds the VERSION and its DATE
# (cmake/version.cmake) for a tree that has no git to say them. Owners,
# modes and times are those of no machine in particular (the times are
# SOURCE_DATE_EPOCH, by default the commit's), so that the same commit
# gives the same bytes anywhere.
# The tree must be the top of a git checkout of its own, and its tracked
# files as committed: in a copy of the tree inside another checkout, such as
# an unpacked tarball, git would answer for the other one, and a tarball
# named for its commit holds what the commit holds.
# usage: dist.sh FOLDER TOP VERSION DATE   (cmake --build build --target dist)
set -euo pipefail

fail() {
	printf 'dist: %s\n' "$*" >&2
	exit 1
}

[ $# -eq 4 ] || fail "usage: dist.sh FOLDER TOP VERSION DATE"
folder=$1 top=$2 version=$3 date=$4
source_dir=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=source-date.sh
. "$source_dir/packaging/source-date.sh"
type -P git >/dev/null || fail "git is needed and missing"
cd "$source_dir"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# git_says FAILURE ARGUMENT...: what git says, or FAILURE with git's own
# reason for it, such as a checkout that another user owns.
git_says() {
	local failure=$1
	shift
	git "$@" 2>"$tmp/git.log" || fail "$failure: $(cat "$tmp/git.log")"
}
checkout=$(git_says "git cannot say which checkout $source_dir is, whose files the tarball holds" \
    rev-parse --show-toplevel)
[ "$(realpath "$checkout")" = "$(realpath .)" ] ||
    fail "$source_dir is not the top of a git checkout of its own but inside $checkout, and the tarball is made from the top of one"
changed=$(git_says "git cannot tell what has changed" status --porcelain --untracked-files=no)
[ -z "$changed" ] ||
    fail "the tracked files differ from the commit that the version $version names; commit them first:
$changed"

git_says "git cannot list the files" ls-files -z >"$tmp/files"
[ -s "$tmp/files" ] || fail "git tracks no files in $source_dir"
mkdir "$tmp/version"
printf '%s\n' "$version" "$date" >"$tmp/version/.tarball-version"
source_date_epoch . 2>"$tmp/git.log" || fail "git cannot give the commit's time: $(cat "$tmp/git.log")"

# Each tar takes its files, relative to its folder, under the top folder.
pack() {
	tar --format=gnu --sort=name --transform="s|^|$top/|" --owner=0 --group=0 \
	    --numeric-owner --mode=go-w,a+rX --mtime="@$SOURCE_DATE_EPOCH" "$@"
}
pack --null --files-from="$tmp/files" -cf "$tmp/tarball.tar"
pack -C "$tmp/version" -rf "$tmp/tarball.tar" .tarball-version
gzip -9 -n <"$tmp/tarball.tar" >"$tmp/tarball"
[ ! -d "$folder" ] || chmod -R u+w "$folder"
rm -rf "$folder"
mkdir -p "$folder"
mv "$tmp/tarball" "$folder/$top.tar.gz"
echo "dist: wrote $folder/$top.tar.gz"
