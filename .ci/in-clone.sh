#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs COMMAND at the top of a clone of the checkout's commit, made for it
# alone in a scratch folder, which goes when it ends: what COMMAND builds,
# installs, or hands to another user is done to the clone, which shares no
# file with the checkout, so that the checkout is left as it was found,
# whoever runs it, and two runs from one checkout never meet. Where root
# runs it in a checkout that a user owns, which git refuses root, the user
# makes the clone, and it then becomes root's. The checkout's uncommitted
# changes are no part of the clone, and it says so. COMMAND finds the
# clone's path in TEMPGRID_CLONE, by which it can tell that it runs there.
# usage: in-clone.sh COMMAND...   (as .ci/run runs its steps)
set -euo pipefail
label=ci
# shellcheck source=../checks/lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/../checks/lib.sh" || exit 99

[ $# -gt 0 ] || fail "usage: in-clone.sh COMMAND..."
owner=$(stat -c %u "$source_dir/.git") || fail "$source_dir is no git checkout"
as_owner=()
mkdir "$tmp/owner"
if [ "$(id -u)" -eq 0 ] && [ "$owner" -ne 0 ]; then
	chmod 755 "$tmp"
	chown "$owner" "$tmp/owner"
	as_owner=(setpriv --reuid="$owner" --regid="$(stat -c %g "$source_dir/.git")" --clear-groups
	    env HOME="$tmp/owner")
fi
clone=$tmp/clone
"${as_owner[@]}" git clone -q --no-hardlinks "$source_dir" "$tmp/owner/clone" 2>"$tmp/clone.log" ||
    fail "git could not clone $source_dir: $(cat "$tmp/clone.log")"
mv "$tmp/owner/clone" "$clone"
[ ${#as_owner[@]} -eq 0 ] || chown -R 0:0 "$clone"
clone=$(cd "$clone" && pwd -P)
changed=$("${as_owner[@]}" git -C "$source_dir" diff --name-only HEAD --)
[ -z "$changed" ] ||
    echo "-- the checkout's uncommitted changes are no part of the run, which is of its commit alone: $(unfolded <<<"$changed")"
echo "-- in a clone of $(git -C "$clone" rev-parse --short=7 HEAD): $clone"
(cd "$clone" && TEMPGRID_CLONE=$clone "$@")
