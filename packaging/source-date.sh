# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the scripts that make the tarball and the packages, and by the
# checks that build them.

# source_date_epoch CHECKOUT: SOURCE_DATE_EPOCH, the time that the tarball
# and the packages give their files instead of the time of their making,
# exported: as the caller set it, or the time of CHECKOUT's last commit.
# Where git cannot say it, the status is git's, and so is the message.
source_date_epoch() {
	SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$1" log -1 --format=%ct)} || return
	export SOURCE_DATE_EPOCH
}
