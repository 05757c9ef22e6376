#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What root runs in a fresh Debian root that checks/readme.sh made, which
# holds a clone of the tree in /build/clone, as a newcomer's machine has
# nothing but the README: installs what the README installs for the build,
# and nothing else but what this script runs of its own (its root: line),
# and has a user of the root's own run the README's commands that build
# and run and that show the manual page; then installs what the README
# installs for the package cases, and has the user make the Debian package
# and the RPM. What each command prints is left in /build/NAME.out,
# and the packages that the root held, before anything was installed and
# at the first steps, in /build/base.list and /build/first.list.
# The packages of what it runs that the root is to hold beside its
# variant, useradd and runuser, which in_debian_root installs there:
# root: passwd util-linux
# usage: newcomer-root.sh   (as root in the root, with these variables)
#   BUILD_PACKAGES      the Debian packages that it installs for the build
#   PACKAGE_PACKAGES    those that it installs for the package cases
#   RUN, MANUAL, DEB, RPM
#                       the README's commands
set -euo pipefail
: "${BUILD_PACKAGES:?}" "${PACKAGE_PACKAGES:?}" "${RUN:?}" "${MANUAL:?}" "${DEB:?}" "${RPM:?}"
read -ra build_packages <<<"$BUILD_PACKAGES"
read -ra package_packages <<<"$PACKAGE_PACKAGES"

# as_newcomer NAME COMMAND: the user runs COMMAND at the top of the clone,
# as typed, what it prints in /build/NAME.out.
as_newcomer() {
	printf '$ %s\n' "$2"
	(cd /build/clone && runuser -u newcomer -- env -i PATH=/usr/bin:/bin HOME=/home/newcomer \
	    bash -euo pipefail -c "$2") >"/build/$1.out" 2>&1 || { cat "/build/$1.out"; exit 1; }
}

# shellcheck disable=SC2016 # dpkg-query's own field
dpkg-query -W -f '${Package}\n' | sort >/build/base.list
apt-get install -y -q "${build_packages[@]}"
useradd --create-home newcomer
chown -R newcomer: /build
as_newcomer run "$RUN"
as_newcomer manual "$MANUAL"
# shellcheck disable=SC2016 # dpkg-query's own field
dpkg-query -W -f '${Package}\n' | sort >/build/first.list
apt-get install -y -q "${package_packages[@]}"
as_newcomer deb "$DEB"
as_newcomer rpm "$RPM"
