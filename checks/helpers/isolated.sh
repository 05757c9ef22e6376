#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run as root by isolated (checks/lib.sh) in a mount namespace of its own:
# makes each MOUNT, in their order, seen by nothing else on the machine,
# then runs COMMAND there:
#   empty:DIR  an empty folder hides what DIR holds, if it is there;
#   usr:ROOT   ROOT/usr lies over /usr, as if what it holds were installed;
#   over:DIR   what is written to DIR goes to a layer of its own, in
#              KEEP/layers, which goes with the namespace.
# KEEP, the caller's scratch folder, stays the machine's own whatever of
# these lies over a folder that holds it, such as /var over a TMPDIR of
# /var/tmp, whether the paths are given as they are or through a link:
# what is written there is written, and the next layer is made there, not
# on the layer below it, which overlayfs refuses.
# usage: isolated.sh KEEP MOUNT... -- COMMAND...
set -euo pipefail
keep=$(cd "$1" && pwd -P)
layers=$keep/layers
shift
mount -t tmpfs layers "$layers"
# The folder itself, through its descriptor, whichever mount lies over its
# path; mount is not to turn the descriptor's path into that one.
exec {kept}<"$keep"
while [ "$1" != -- ]; do
	dir=
	case $1 in
	empty:*)
		if [ -d "${1#empty:}" ]; then
			dir=$(cd "${1#empty:}" && pwd -P)
			mount -t tmpfs -o mode=755 empty "$dir"
		fi
		;;
	usr:*)
		dir=/usr
		mount -t overlay -o "lowerdir=${1#usr:}/usr:/usr" installed /usr
		;;
	over:*)
		dir=$(cd "${1#over:}" && pwd -P)
		layer=$layers/${1//\//_}
		mkdir "$layer" "$layer.work"
		mount -t overlay -o "lowerdir=$dir,upperdir=$layer,workdir=$layer.work" layer "$dir"
		;;
	*)
		echo "isolated: no such mount: $1" >&2
		exit 1
		;;
	esac
	if [ -n "$dir" ] && [[ $keep/ == "${dir%/}"/* ]]; then
		mkdir -p "$keep"
		mount --no-canonicalize --rbind "/proc/self/fd/$kept" "$keep"
	fi
	shift
done
shift
exec {kept}<&-
exec "$@"
