#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the last commit from two clones in folders of other names and
# depths, the second under another umask and on a host of another name,
# and checks that they give the same bytes: what release and debug builds
# install, with each compiler, and the Debian package, the RPM and the
# source tarball. Run it as root, which it needs for the other host name,
# in a UTS namespace of its own.
# usage: reproducible.sh   (SOURCE_DATE_EPOCH defaults to the commit's time)
#        reproducible.sh --tree TREE   (one clone's builds, into TREE)
set -euo pipefail
label=reproducible
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

builds=(g++-Release g++-RelWithDebInfo clang++-Release clang++-RelWithDebInfo)

# With --tree TREE: each build of $builds installed into TREE/root-BUILD,
# and the packages and the tarball of the first.
if [ "${1-}" = --tree ]; then
	tree=$2
	git clone -q "$source_dir" "$tree"
	for build in "${builds[@]}"; do
		fresh_build "$tree" "$tree/build-$build" -DBUILD_TESTING=OFF \
		    -DCMAKE_CXX_COMPILER="${build%-*}" -DCMAKE_BUILD_TYPE="${build#*-}" \
		    -DTEMPGRID_PREFIX_MAP=ON
		quietly env DESTDIR="$tree/root-$build" cmake --install "$tree/build-$build"
	done
	build=$tree/build-${builds[0]}
	(cd "$build" && TMPDIR=$tmp quietly cpack -B packages)
	quietly cmake --build "$build" --target dist
	exit 0
fi

need_root "for a host of another name"
commit_time
trees=("$tmp/a" "$tmp/second/tree")
echo "-- ${trees[0]} on $(uname -n)"
bash "$0" --tree "${trees[0]}"
echo "-- ${trees[1]} under umask 077, on another-host"
# shellcheck disable=SC2016 # for the bash in the namespace to expand
unshare --uts bash -euc 'hostname another-host && umask 077 && exec bash "$0" --tree "$1"' \
    "$0" "${trees[1]}"

# expect_same WHAT FILE...: each FILE, relative to the trees, is the same
# in both; each that differs is a failing row.
expect_same() {
	local what=$1 file
	shift
	[ $# -gt 0 ] || harness_failure "$what: nothing to compare"
	for file; do
		cmp "${trees[0]}/$file" "${trees[1]}/$file" || bad "$what differs: $file" || continue
		echo "$what: byte-identical: $file"
	done
}

# installed TREE BUILD: the files that BUILD of TREE installed.
installed() {
	(cd "$1" && find "root-$2" -type f | sort)
}

for build in "${builds[@]}"; do
	diff <(installed "${trees[0]}" "$build") <(installed "${trees[1]}" "$build") ||
	    fail "the $build builds install other files"
	mapfile -t files < <(installed "${trees[0]}" "$build")
	expect_same "what $build installs" "${files[@]}"
done
# One of each, which a plain cpack and dist are to have made.
shipped=()
for pattern in 'dist/*.tar.gz' 'packages/*.deb' 'packages/*.rpm'; do
	mapfile -t found < <(cd "${trees[0]}" && compgen -G "build-${builds[0]}/$pattern")
	[ ${#found[@]} -eq 1 ] || fail "expected one build-${builds[0]}/$pattern, found: ${found[*]}"
	shipped+=("${found[0]}")
done
expect_same "the tarball and the packages" "${shipped[@]}"
[ "$failed" -eq 0 ] || exit 1
