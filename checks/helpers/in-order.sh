#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each COMMAND, a line of shell, in its order, as the user types it,
# shown on standard error after "$ ", and then CHECK, whose output alone is
# on standard output; stops at the first that fails, with its status.
# usage: in-order.sh COMMAND... -- CHECK...
set -euo pipefail
while [ "$1" != -- ]; do
	printf '$ %s\n' "$1" >&2
	eval "$1" >&2
	shift
done
shift
exec "$@"
