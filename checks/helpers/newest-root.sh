#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What root runs in a fresh Debian root that checks/newest.sh made, which
# holds a clone of the tree in /build/clone: installs what the documents
# install, and nothing else but what this script runs of its own, which it
# names below, the test tools by the README's own command, as root at the
# top of the clone, answering yes to apt as a user does; then a user of the
# root's own runs the README's test command there, strict, and the cross
# step for every architecture, as a user who types them; and root runs the
# documents' commands of the packages (checks/readme.sh packaging) and the
# Fedora build of checks/distro-build.sh, strict, as CI runs them. Each
# runs, whichever failed before it: what it prints is left in
# /build/NAME.out, and its status in /build/NAME.status; the versions of
# the tools that they meet are shown first.
# The packages of what it runs that the root is to hold beside its
# variant, useradd and runuser, which in_debian_root installs there:
# root: passwd util-linux
# usage: newest-root.sh   (as root in the root, with these variables)
#   PACKAGES            the Debian packages that the documents install
#   TEST_TOOLS          the README's command that installs the test tools
#   TEST, CROSS         the commands that run the tests, natively and of
#                       the cross builds, as the user types them
#   PACKAGING, FEDORA   the commands of the checks that root runs
set -euo pipefail
: "${PACKAGES:?}" "${TEST_TOOLS:?}" "${TEST:?}" "${CROSS:?}" "${PACKAGING:?}" "${FEDORA:?}"
read -ra packages <<<"$PACKAGES"

# in_clone NAME COMMAND...: runs COMMAND at the top of the clone, strict,
# what it prints in /build/NAME.out and its status in /build/NAME.status.
in_clone() {
	local name=$1 status=0
	shift
	printf '$ %s\n' "${@: -1}"
	(cd /build/clone && env TEMPGRID_STRICT=1 "$@") >"/build/$name.out" 2>&1 || status=$?
	echo "$status" >"/build/$name.status"
}
# as_user NAME COMMAND: in_clone, as the user who types COMMAND.
as_user() {
	in_clone "$1" runuser -u tester -- env -i PATH=/usr/bin:/bin HOME=/home/tester \
	    TEMPGRID_STRICT=1 bash -euo pipefail -c "$2"
}

export DEBIAN_FRONTEND=noninteractive
echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90yes
apt-get install -q "${packages[@]}"
(cd /build/clone && bash -euo pipefail -c "$TEST_TOOLS")
# shellcheck source=/dev/null # the root's own
(. /etc/os-release && echo "-- in $PRETTY_NAME")
# shellcheck disable=SC2016 # dpkg-query's own fields
dpkg-query -W -f '-- ${Package} ${Version}\n' rpm rpmlint lintian mandoc binutils g++ \
    cmake 'g++-*-linux-gnu*' qemu-user util-linux libc6 2>/dev/null || true
useradd --create-home tester
chown -R tester: /build
as_user suite "$TEST"
as_user cross "$CROSS"
in_clone packaging bash -c "$PACKAGING"
in_clone fedora bash -c "$FEDORA"
