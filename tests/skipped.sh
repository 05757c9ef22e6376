#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by ctest after the tests (CTestCustom.cmake, which tests/CMakeLists.txt
# writes): shows why each skipped case was skipped, from the file to which
# each appended its reason.
# usage: skipped.sh REASONS
set -u
[ -s "$1" ] || exit 0
echo "Skipped, and why:"
sort "$1" | sed 's/^/	/'
