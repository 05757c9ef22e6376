#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What root runs in a clean Debian root that checks/distro-build.sh made,
# which holds in /build the source package and, in tests/, its tarball
# unpacked: makes a user of the root's own, has that user unpack the
# source package, installs its Build-Depends (for a cross build, with the
# cross compiler and the target's C library), and has that user make a
# French locale and build the package, in French. A native build is then
# linted by the suite's lintian, its verdict left in /build for the caller
# to judge; then CI's steps of the linters run, where asked, in
# /build/checkout.
# The packages of what it runs that the root is to hold beside its
# variant, useradd and runuser, which in_debian_root installs there:
# root: passwd util-linux
# usage: debian-build-root.sh   (as root in the root, with these variables)
#   DSC, TOP            the .dsc, and the top folder of its tarball
#   NAME, VERSION       the package's name and Debian version
#   ARCH                the architecture of a cross build, or empty
#   PROFILE             the build profile to build with, or empty
#   STRICT              TEMPGRID_STRICT=1 for strict tests, or empty
#   LOCALE              the French locale's variables, blank-separated
#   SOURCE_DATE_EPOCH   the time that the build is to give its files
#   LINTIAN_OPTIONS     lintian's options, one a line
#   LINT_STEPS          the steps of CI to run, or empty
set -euo pipefail
: "${DSC:?}" "${TOP:?}" "${NAME:?}" "${VERSION:?}" "${LOCALE:?}" "${SOURCE_DATE_EPOCH:?}"
: "${LINTIAN_OPTIONS:?}"
read -ra locale <<<"$LOCALE"
mapfile -t lintian_options <<<"$LINTIAN_OPTIONS"
cross=() profile=() strict=()
[ -z "${ARCH-}" ] || cross=("-a$ARCH")
[ -z "${PROFILE-}" ] || profile=("-P$PROFILE")
[ -z "${STRICT-}" ] || strict=("$STRICT")
as_builder=(runuser -u builder -- env -i PATH=/usr/bin:/bin HOME=/home/builder
    LOCPATH=/build/locales "${locale[@]}" SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" CI=true)

useradd --create-home builder
chown -R builder: /build
cd /build
runuser -u builder -- dpkg-source -x "$DSC" "$TOP"
cd "/build/$TOP"
if [ -n "${ARCH-}" ]; then
	dpkg --add-architecture "$ARCH"
	apt-get update -q
	apt-get install -y -q "crossbuild-essential-$ARCH" "libc6-dev:$ARCH"
fi
apt-get build-dep -y -q "${cross[@]}" "${profile[@]}" ./
runuser -u builder -- mkdir /build/locales
runuser -u builder -- localedef -i fr_FR -f UTF-8 /build/locales/fr_FR.UTF-8
"${as_builder[@]}" "${strict[@]}" DEB_BUILD_OPTIONS="parallel=$(nproc)" \
    dpkg-buildpackage -us -uc "${cross[@]}" "${profile[@]}"
# os-release's variables, NAME and VERSION among them, stay in a shell of
# their own.
# shellcheck source=/dev/null # the root's own
(. /etc/os-release && echo "-- built in $PRETTY_NAME")
[ -z "${ARCH-}" ] || exit 0

apt-get install -y -q lintian
status=0
"${as_builder[@]}" LC_ALL=C lintian "${lintian_options[@]}" /build/*.changes \
    >/build/lintian.log 2>/build/lintian.err || status=$?
echo "$status" >/build/lintian.status
if [ -n "${LINT_STEPS-}" ]; then
	cd /build/checkout
	# shellcheck disable=SC2086 # the steps' names, one a word
	CI=true bash .ci/run $LINT_STEPS
fi
