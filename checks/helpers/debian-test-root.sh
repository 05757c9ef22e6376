#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What root runs in a fresh Debian root that checks/distro-build.sh made,
# as autopkgtest makes a testbed, which holds in /build the package and, in
# tests/, its tarball unpacked: installs the package and what its tests
# declare (debian/tests/control's Depends), and nothing else but what this
# script runs of its own (its root: line); makes a user of the root's own,
# who makes a French locale and runs the tests' Test-Command from the
# source tree, in French, as autopkgtest runs it.
# What they print is left in /build/installed.log, and what they write to
# standard error, which autopkgtest takes for a failure, as the test
# declares no allow-stderr, in /build/installed.err. Then strace, which
# they declare, is removed, and they run again, as in a testbed that lacks
# what they declare, their output in /build/without.log and their status
# in /build/without.status.
# The packages of what it runs that the root is to hold beside its
# variant, useradd and runuser, which in_debian_root installs there:
# root: passwd util-linux
# usage: debian-test-root.sh   (as root in the root, with these variables)
#   NAME, VERSION       the package's name and Debian version
#   TOP                 the top folder of its tarball
#   LOCALE              the French locale's variables, blank-separated
#   TEST_DEPENDS        what the tests need, as debian/tests/control
#                       declares it
#   TEST_COMMAND        its Test-Command
set -euo pipefail
: "${NAME:?}" "${VERSION:?}" "${TOP:?}" "${LOCALE:?}" "${TEST_DEPENDS:?}" "${TEST_COMMAND:?}"
read -ra locale <<<"$LOCALE"

apt-get install -y -q "/build/${NAME}_${VERSION}_"*.deb
apt-get satisfy -y -q "$TEST_DEPENDS"
useradd --create-home tester
chown -R tester: /build
runuser -u tester -- mkdir /build/locales
runuser -u tester -- localedef -i fr_FR -f UTF-8 /build/locales/fr_FR.UTF-8
cd "/build/tests/$TOP"
as_tester=(runuser -u tester -- env -i PATH=/usr/bin:/bin HOME=/home/tester
    LOCPATH=/build/locales "${locale[@]}" bash -c "$TEST_COMMAND")
"${as_tester[@]}" >/build/installed.log 2>/build/installed.err ||
    { cat /build/installed.log /build/installed.err; exit 1; }
apt-get remove -y -q strace
status=0
"${as_tester[@]}" >/build/without.log 2>&1 || status=$?
echo "$status" >/build/without.status
