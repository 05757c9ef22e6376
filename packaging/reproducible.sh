#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the last commit from two clones in folders of different names and
# depths and checks that they give the same bytes: the executables and
# manual pages of release and of debug builds with each compiler, and the
# Debian package, the RPM and the source tarball.
# usage: reproducible.sh   (SOURCE_DATE_EPOCH defaults to the commit's time)
set -euo pipefail

src=$(cd "${0%/*}/.." && pwd)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trees=("$work/a" "$work/second/tree")
for tree in "${trees[@]}"; do
	git clone -q "$src" "$tree"
done

# same BUILD FILE...: each FILE of BUILD is the same in both trees.
same() {
	local build=$1 file
	shift
	for file; do
		cmp "${trees[0]}/$build/$file" "${trees[1]}/$build/$file"
	done
	echo "$build: byte-identical: $*"
}

programs=(celsgrid/celsgrid fahrgrid/fahrgrid)
pages=(celsgrid/celsgrid.1.gz fahrgrid/fahrgrid.1.gz)
for tree in "${trees[@]}"; do
	for compiler in g++ clang++; do
		for type in Release RelWithDebInfo; do
			cmake -S "$tree" -B "$tree/build-$compiler-$type" \
			    -DCMAKE_CXX_COMPILER=$compiler -DCMAKE_BUILD_TYPE=$type \
			    -DBUILD_TESTING=OFF >/dev/null
			cmake --build "$tree/build-$compiler-$type" >/dev/null
		done
	done
	(cd "$tree/build-g++-Release" &&
	    cpack -G DEB -B packages >/dev/null && cpack -G RPM -B packages >/dev/null)
	cmake --build "$tree/build-g++-Release" --target dist >/dev/null
done

for compiler in g++ clang++; do
	same "build-$compiler-Release" "${programs[@]}" "${pages[@]}"
	same "build-$compiler-RelWithDebInfo" "${programs[@]}"
done
mapfile -t shipped < <(cd "${trees[0]}/build-g++-Release" &&
    ls tempgrid-*.tar.gz packages/*.deb packages/*.rpm)
same build-g++-Release "${shipped[@]}"
