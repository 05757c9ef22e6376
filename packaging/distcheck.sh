#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a release builds from what it ships: unpacks the tarball,
# makes the tree read-only, configures and builds it in another folder,
# runs the whole test suite there, installs it into a DESTDIR and checks
# what was installed. Run as root, it does all that as nobody, so that the
# read-only tree holds and nothing needs root.
# usage: distcheck.sh TARBALL TOP-FOLDER SOURCE-DIR
set -euo pipefail

tarball=$(realpath "$1") top=$2 source=$3
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"

# The tarball holds exactly the files git tracks, under the top folder.
tar -tzf "$tarball" | sort >"$work/listed"
git -C "$source" ls-files | sed "s|^|$top/|" | sort >"$work/tracked"
diff "$work/tracked" "$work/listed" >&2 ||
    { echo "distcheck: the tarball is not the tracked files" >&2; exit 1; }
tar -xzf "$tarball" -C "$work"
src=$work/$top
chmod -R a-w "$src"
mkdir "$work/build" "$work/root" "$work/home"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
	chown "$(id -u nobody):$(id -g nobody)" "$work/build" "$work/root" "$work/home"
	as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)"
	    --clear-groups env HOME="$work/home" USER=nobody LOGNAME=nobody)
fi

"${as_user[@]}" bash -euo pipefail -c '
	src=$1 build=$2 root=$3
	cmake -S "$src" -B "$build" >/dev/null
	cmake --build "$build" >/dev/null
	ctest --test-dir "$build" --output-on-failure -j4
	DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
' distcheck "$src" "$work/build" "$work/root"

installed=$(cd "$work/root" && find . -type f | sort)
expected='./usr/bin/celsgrid
./usr/bin/fahrgrid
./usr/share/man/man1/celsgrid.1.gz
./usr/share/man/man1/fahrgrid.1.gz'
[ "$installed" = "$expected" ] ||
    { printf 'distcheck: installed files differ:\n%s\n' "$installed" >&2; exit 1; }
for prog in celsgrid fahrgrid; do
	"$work/root/usr/bin/$prog" | cmp - "$src/tests/$prog.out" ||
	    { echo "distcheck: the installed $prog prints other bytes" >&2; exit 1; }
done
echo "distcheck: $(basename "$tarball") builds, tests and installs from a read-only tree"
