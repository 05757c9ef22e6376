#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the last commit from two clones in folders of other names and
# depths, the second under another umask, and checks that they give the
# same bytes: what release and debug builds install, with each compiler,
# and the Debian package, the RPM and the source tarball.
# usage: reproducible.sh   (SOURCE_DATE_EPOCH defaults to the commit's time)
set -euo pipefail
label=reproducible
# shellcheck source=../tests/lib.sh
. "${0%/*}/../tests/lib.sh"

commit_time
trees=("$tmp/a" "$tmp/second/tree")
builds=(g++-Release g++-RelWithDebInfo clang++-Release clang++-RelWithDebInfo)

# build_all TREE: each build of $builds installed into TREE/root-BUILD, and
# the packages and the tarball of the first.
build_all() {
	local tree=$1 build
	git clone -q "$source_dir" "$tree"
	for build in "${builds[@]}"; do
		fresh_build "$tree" "$tree/build-$build" -DBUILD_TESTING=OFF \
		    -DCMAKE_CXX_COMPILER="${build%-*}" -DCMAKE_BUILD_TYPE="${build#*-}" \
		    -DTEMPGRID_PREFIX_MAP=ON
		quietly env DESTDIR="$tree/root-$build" cmake --install "$tree/build-$build"
	done
	build=$tree/build-${builds[0]}
	(cd "$build" && quietly cpack -B packages)
	quietly cmake --build "$build" --target dist
}

build_all "${trees[0]}"
(umask 077 && build_all "${trees[1]}")

# same WHAT FILE...: each FILE, relative to the trees, is the same in both.
same() {
	local what=$1 file
	shift
	[ $# -gt 0 ] || fail "$what: nothing to compare"
	for file; do
		cmp "${trees[0]}/$file" "${trees[1]}/$file" || fail "$what differs: $file"
	done
	echo "$what: byte-identical: $*"
}

# installed TREE BUILD: the files that BUILD of TREE installed.
installed() {
	(cd "$1" && find "root-$2" -type f | sort)
}

for build in "${builds[@]}"; do
	diff <(installed "${trees[0]}" "$build") <(installed "${trees[1]}" "$build") ||
	    fail "the $build builds install other files"
	mapfile -t files < <(installed "${trees[0]}" "$build")
	same "what $build installs" "${files[@]}"
done
# One of each, which a plain cpack and dist are to have made.
shipped=()
for pattern in 'dist/*.tar.gz' 'packages/*.deb' 'packages/*.rpm'; do
	mapfile -t found < <(cd "${trees[0]}" && compgen -G "build-${builds[0]}/$pattern")
	[ ${#found[@]} -eq 1 ] || fail "expected one build-${builds[0]}/$pattern, found: ${found[*]}"
	shipped+=("${found[0]}")
done
same "the tarball and the packages" "${shipped[@]}"
