#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the source tarball: the files git tracks, as they stand in the
# working tree, under one top folder. Owners, modes and times are those of
# no machine in particular, so the same tree gives the same bytes anywhere.
# usage: dist.sh TARBALL TOP-FOLDER   (cmake --build build --target dist)
set -euo pipefail
label=dist
# shellcheck source=../tests/lib.sh
. "${0%/*}/../tests/lib.sh"

tarball=$1 top=$2
cd "$source_dir"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    fail "$source_dir is not a git checkout"
commit_time

git ls-files -z |
    tar --null --files-from=- --format=gnu --sort=name \
	--transform="s|^|$top/|" --owner=0 --group=0 --numeric-owner \
	--mode=go-w,a+rX --mtime="@$SOURCE_DATE_EPOCH" -cf - |
    gzip -9 -n >"$tarball.part"
mv "$tarball.part" "$tarball"
