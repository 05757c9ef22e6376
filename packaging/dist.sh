#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the source tarball: the files git tracks, as they stand in the
# working tree, under one top folder. Owners, modes and times are those of
# no machine in particular, so the same tree gives the same bytes anywhere.
# The tree must be the top of a git checkout of its own: in a copy of the
# tree inside another checkout, such as an unpacked tarball, git would
# answer for the other one.
# usage: dist.sh TARBALL TOP-FOLDER   (cmake --build build --target dist)
set -euo pipefail
label=dist
# shellcheck source=../tests/lib.sh
. "${0%/*}/../tests/lib.sh"

tarball=$1 top=$2
need git
cd "$source_dir"
checkout=$(git rev-parse --show-toplevel 2>/dev/null) ||
    fail "$source_dir is not a git checkout, and the tarball is made from one"
[ "$(realpath "$checkout")" = "$(realpath .)" ] ||
    fail "$source_dir is not the top of a git checkout of its own but inside $checkout, and the tarball is made from the top of one"
git ls-files -z >"$tmp/files"
[ -s "$tmp/files" ] || fail "git tracks no files in $source_dir"
commit_time

tar --null --files-from="$tmp/files" --format=gnu --sort=name \
    --transform="s|^|$top/|" --owner=0 --group=0 --numeric-owner \
    --mode=go-w,a+rX --mtime="@$SOURCE_DATE_EPOCH" -cf - |
    gzip -9 -n >"$tmp/tarball"
mv "$tmp/tarball" "$tarball"
