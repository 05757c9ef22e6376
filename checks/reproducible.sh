#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the last commit from two clones in folders of other names and
# depths, the second later, as another user, cloned and built under
# another umask, in another time zone and on a host of another name, and
# checks that they give the same bytes: what release and debug builds
# install, with each compiler; the Debian package and the RPM; and the
# source tarball, which dist dates by the commit itself, and the source
# packages, the Debian one's .dsc and .debian.tar.xz and the RPM one,
# which the dsc and srpm targets date alike. Run it as root, which it
# needs for the other user and host name, in a UTS namespace of its own.
# usage: reproducible.sh   (SOURCE_DATE_EPOCH, which the packages take,
#                          defaults to the commit's time)
#        reproducible.sh --tree TREE   (one clone's builds, into TREE)
set -uo pipefail
label=reproducible
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

builds=(g++-Release g++-RelWithDebInfo clang++-Release clang++-RelWithDebInfo)

# With --tree TREE: each build of $builds installed into TREE/root-BUILD,
# and the packages and the tarball of the first.
if [ "${1-}" = --tree ]; then
	tree=$2
	for build in "${builds[@]}"; do
		fresh_build "$tree" "$tree/build-$build" -DBUILD_TESTING=OFF \
		    -DCMAKE_CXX_COMPILER="${build%-*}" -DCMAKE_BUILD_TYPE="${build#*-}" \
		    -DTEMPGRID_PREFIX_MAP=ON
		quietly env DESTDIR="$tree/root-$build" cmake --install "$tree/build-$build"
	done
	build=$tree/build-${builds[0]}
	(cd "$build" && TMPDIR=$tmp quietly cpack -B packages) || exit
	for target in dist dsc srpm; do
		quietly env -u SOURCE_DATE_EPOCH cmake --build "$build" --target "$target"
	done
	exit 0
fi

require_root "for another user and a host of another name"
source_date_epoch "$source_dir" || harness_failure "git cannot give the time of the last commit"
trees=("$tmp/a" "$tmp/second/tree")
# The second is cloned under the umask that it is built under, so that its
# files, the configure's copies of them too, are its user's alone.
clone_of "$source_dir" "${trees[0]}"
(umask 077 && clone_of "$source_dir" "${trees[1]}") || exit
chown -R nobody: "$tmp/second" || harness_failure "chown of $tmp/second failed"
# Each tree is built by its own script, which the user who builds it can
# read wherever this one is.
echo "-- ${trees[0]} on $(uname -n)"
bash "${trees[0]}/checks/reproducible.sh" --tree "${trees[0]}" || fail "the builds of ${trees[0]} failed"
# A second later, whatever the clock gives is another time.
sleep 2
echo "-- ${trees[1]} as nobody, under umask 077, in New York's time, on another-host"
as_nobody "$tmp/second"
# shellcheck disable=SC2016 # for the bash in the namespace to expand
unshare --uts bash -euc 'hostname another-host && umask 077 && exec "$@"' reproducible \
    "${nobody[@]}" env TZ=America/New_York bash "${trees[1]}/checks/reproducible.sh" --tree "${trees[1]}" ||
    fail "the builds of ${trees[1]} failed"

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
	if ! { first=$(installed "${trees[0]}" "$build") && second=$(installed "${trees[1]}" "$build") &&
	    [ -n "$first" ]; }; then
		harness_failure "the $build builds' installs cannot be listed"
	fi
	[ "$first" = "$second" ] || fail "the $build builds install other files: $(diff <(echo "$first") <(echo "$second"))"
	mapfile -t files <<<"$first"
	expect_same "what $build installs" "${files[@]}"
done
# One of each, which a plain cpack, dist, dsc and srpm are to have made.
shipped=()
for pattern in 'dist/tempgrid-*.tar.gz' 'dist/*.orig.tar.gz' 'dist/*.debian.tar.xz' 'dist/*.dsc' \
    'dist/*.src.rpm' 'packages/*.deb' 'packages/*.rpm'; do
	mapfile -t found < <(cd "${trees[0]}" && compgen -G "build-${builds[0]}/$pattern")
	[ ${#found[@]} -eq 1 ] || fail "expected one build-${builds[0]}/$pattern, found: ${found[*]}"
	shipped+=("${found[0]}")
done
expect_same "the tarball and the packages" "${shipped[@]}"
[ "$failed" -eq 0 ] || exit 1
