#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what the documents say of the tree, as a reader takes it: each
# command that README.md, BUILDING.md and HACKING.md mark, <!-- command:
# NAME -->, is marked once in them all, or a block would go unrun; the
# README's blocks that install what the build and the package cases need
# name the Debian packages that BUILDING.md gives for them; and
# tests/README lists each helper of each library of the cases and the
# checks below that library's name, and no helper that it lacks, and each
# helper keeps the rule of its name: need_ skips, require_ stops, expect_
# reports a failing row, and is_ and has_ answer by their status alone,
# printing nothing. Every row that fails is reported.
# usage: documents.sh
set -uo pipefail
label=documents
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

cd "$source_dir" || harness_failure "cannot enter $source_dir"

echo "-- each command that the documents mark, marked once"
markers=$(command_markers) || harness_failure "the documents mark no command"
repeated=$(sort <<<"$markers" | uniq -d)
while IFS= read -r name; do
	[ -n "$name" ] || continue
	where=$(grep -nF -- "<!-- command: $name -->" "${documents[@]}")
	bad "the documents mark more than one block as the command $name: $(unfolded <<<"$where")"
done <<<"$repeated"

echo "-- the README's installs of what the build and the packages need, as BUILDING.md gives them"
# sorted WORD...: the words, sorted, on one line.
sorted() {
	printf '%s\n' "$@" | sort -u | paste -sd ' ' -
}
for row in "build-tools Build" "package-tools Packages"; do
	read -r block kind <<<"$row"
	installed=$(block_installs "$block as root") || bad "the README marks no block $block that installs"
	given=$(prerequisite "$kind") || bad "BUILDING.md gives no Debian packages for the prerequisites $kind"
	# shellcheck disable=SC2086 # the packages, one a word
	expect_equal "the Debian packages that the README's $block install" \
	    "$(sorted $installed)" "$(sorted $given)"
done

echo "-- each helper of the libraries, listed in tests/README, by the rule of its name"
# The libraries, and what tests/README lists below each one's name: lines
# indented by four blanks that begin with a helper's name.
libraries=(tests/lib.sh tests/lib-documents.sh tests/lib-shipped.sh tests/lib-hardening.sh
    tests/lib-elf.sh checks/lib.sh packaging/source-date.sh)
listed=$(awk -v names="^($(printf '%s\n' "${libraries[@]}" | paste -sd '|' - | sed 's/\./\\./g'))" '
	$1 ~ names"$" { library = $1; next }
	/^[^ ]/ { next }
	library != "" && /^    [a-z_][a-z0-9_]*( |$)/ { print library, $1 }' tests/README)
[ -n "$listed" ] || harness_failure "tests/README lists no helper below a library's name"
# body LIBRARY NAME: the lines of the function NAME of LIBRARY, after its
# opening brace, up to its closing one.
body() {
	awk -v name="$2" '
		!on && index($0, name "() {") == 1 {
			on = 1
			$0 = substr($0, length(name) + 5)
			if ($0 ~ /}$/) { print; exit }
		}
		on && /^}/ { exit }
		on' "$1"
}
for library in "${libraries[@]}"; do
	defined=$(sed -n 's/^\([a-z_][a-z0-9_]*\)() {.*/\1/p' "$library" | sort)
	[ -n "$defined" ] || harness_failure "no function found in $library"
	shown=$(sed -n "s|^$library ||p" <<<"$listed" | sort)
	while IFS= read -r helper; do
		bad "tests/README does not list $helper below $library, which defines it"
	done < <(comm -23 <(echo "$defined") <(echo "$shown") | grep .)
	while IFS= read -r helper; do
		bad "tests/README lists $helper below $library, which has no such helper"
	done < <(comm -13 <(echo "$defined") <(echo "$shown") | grep .)
	for helper in $defined; do
		case $helper in
		need_*) rule='missing|unavailable|skip|need(_[a-z_]+)?' says="skips, where what it needs is missing" ;;
		require_*) rule='fail|require_[a-z_]+' says="stops the check or case, with fail" ;;
		expect_*) rule='bad|expect_[a-z_]+' says="reports a failing row, with bad" ;;
		*) rule= ;;
		esac
		code=$(body "$library" "$helper") || harness_failure "awk cannot read $helper in $library"
		if [ -n "$rule" ]; then
			grep -qE "\\b($rule)\\b" <<<"$code" ||
			    bad "$library: $helper does not keep the rule of its name: it $says nowhere"
		elif [[ $helper == is_* || $helper == has_* ]]; then
			! grep -qE '(^|[;&|{] *)[[:space:]]*(echo|printf|cat)\b' <<<"$code" ||
			    bad "$library: $helper prints, where is_ and has_ answer by their status alone"
		fi
	done
done

[ "$failed" -eq 0 ] || exit 1
echo "documents: each marker stands once, the installs are BUILDING.md's, and each helper is listed by the rule of its name"
