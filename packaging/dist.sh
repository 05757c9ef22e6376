#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the source tarball: the files git tracks, as they stand in the
# working tree, under one top folder. Owners, modes and times are those of
# no machine in particular, so the same tree gives the same bytes anywhere.
# usage: dist.sh SOURCE-DIR TARBALL TOP-FOLDER
set -euo pipefail

src=$1 tarball=$2 top=$3
cd "$src"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "dist: $src is not a git checkout" >&2; exit 1; }
mtime=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

git ls-files -z |
    tar --null --files-from=- --format=gnu --sort=name \
	--transform="s|^|$top/|" --owner=0 --group=0 --numeric-owner \
	--mode=go-w,a+rX --mtime="@$mtime" -cf - |
    gzip -9 -n >"$tarball.part"
mv "$tarball.part" "$tarball"
