#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What root runs in a fresh Debian root that checks/newest.sh made, which
# holds a clone of the tree in /build/clone: installs what the documents
# install, and nothing else, the test tools by the README's own command,
# as root at the top of the clone, answering yes to apt as a user does;
# then a user of the root's own runs the README's test command there,
# strict, and the cross build's tests, as a user who types them. What each
# prints is left in /build/NAME.out; the versions of the tools that the
# tests meet are shown first.
# The packages of what it runs that the root is to hold beside its
# variant, useradd and runuser, which in_debian_root installs there:
# root: passwd util-linux
# usage: newest-root.sh   (as root in the root, with these variables)
#   PACKAGES            the Debian packages that the documents install
#   TEST_TOOLS          the README's command that installs the test tools
#   TEST, CROSS         the commands that run the tests, natively and of
#                       the cross build
set -euo pipefail
: "${PACKAGES:?}" "${TEST_TOOLS:?}" "${TEST:?}" "${CROSS:?}"
read -ra packages <<<"$PACKAGES"

# as_user NAME COMMAND: the user runs COMMAND at the top of the clone, as
# typed, strict, what it prints in /build/NAME.out.
as_user() {
	printf '$ %s\n' "$2"
	(cd /build/clone && runuser -u tester -- env -i PATH=/usr/bin:/bin HOME=/home/tester \
	    TEMPGRID_STRICT=1 bash -euo pipefail -c "$2") >"/build/$1.out" 2>&1 ||
	    { cat "/build/$1.out"; exit 1; }
}

export DEBIAN_FRONTEND=noninteractive
echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90yes
apt-get install -q "${packages[@]}"
(cd /build/clone && bash -euo pipefail -c "$TEST_TOOLS")
# shellcheck source=/dev/null # the root's own
(. /etc/os-release && echo "-- in $PRETTY_NAME")
# shellcheck disable=SC2016 # dpkg-query's own fields
dpkg-query -W -f '-- ${Package} ${Version}\n' rpm rpmlint lintian mandoc binutils g++ \
    cmake 'g++-*-linux-gnu*' 2>/dev/null || true
useradd --create-home tester
chown -R tester: /build
as_user suite "$TEST"
as_user cross "$CROSS"
