#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy, with the checked-in .clang-tidy, over every C++ file that git
# tracks, each as BUILD compiles it, which its compile_commands.json says.
# Any finding fails, and so does a run that could not read how a file is
# compiled, of which clang-tidy only warns before it guesses.
# usage: tidy.sh BUILD
set -uo pipefail
label=tidy
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

[ $# -eq 1 ] || fail "usage: tidy.sh BUILD"
database=$(realpath "$1")/compile_commands.json
need clang-tidy
[ -s "$database" ] || fail "$1 has no compile_commands.json to say how each file is compiled"
mapfile -d '' -t files < <(git -C "$source_dir" ls-files -z '*.cpp')
[ ${#files[@]} -gt 0 ] || fail "git tracks no C++ file"
for file in "${files[@]}"; do
	grep -qF "\"file\": \"$source_dir/$file\"" "$database" ||
	    fail "$database does not say how $file is compiled"
done
(cd "$source_dir" && clang-tidy --quiet -p "$(dirname "$database")" "${files[@]}") \
    >"$tmp/tidy.log" 2>&1 || fail "clang-tidy: $(cat "$tmp/tidy.log")"
! grep -qi 'compilation database' "$tmp/tidy.log" ||
    fail "clang-tidy could not read how the files are compiled: $(cat "$tmp/tidy.log")"
echo "tidy: ${#files[@]} files, no finding"
