#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run as root by isolated (checks/lib.sh) in a mount namespace of its own:
# makes each MOUNT, in their order, seen by nothing else on the machine,
# then runs COMMAND there:
#   empty:DIR  an empty folder hides what DIR holds, if it is there;
#   usr:ROOT   ROOT/usr lies over /usr, as if what it holds were installed;
#   over:DIR   what is written to DIR goes to a layer of its own, in LAYERS,
#              which goes with the namespace.
# usage: isolated.sh LAYERS MOUNT... -- COMMAND...
set -euo pipefail
layers=$1
shift
mount -t tmpfs layers "$layers"
while [ "$1" != -- ]; do
	case $1 in
	empty:*) [ ! -d "${1#empty:}" ] || mount -t tmpfs -o mode=755 empty "${1#empty:}" ;;
	usr:*) mount -t overlay -o "lowerdir=${1#usr:}/usr:/usr" installed /usr ;;
	over:*)
		layer=$layers/${1//\//_}
		mkdir "$layer" "$layer.work"
		mount -t overlay -o "lowerdir=${1#over:},upperdir=$layer,workdir=$layer.work" \
		    layer "${1#over:}"
		;;
	*)
		echo "isolated: no such mount: $1" >&2
		exit 1
		;;
	esac
	shift
done
shift
exec "$@"
