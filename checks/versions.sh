#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the version that the build gives a tree (cmake/version.cmake) on
# small histories that git makes here, each row stating what its history
# must give, from what the row made: the release's own commit, commits
# after it, an Unreleased section at the release and after it, shallow
# clones, copies without .git, tarballs' .tarball-version, and commit times
# across months and time zones, read in UTC whatever the machine's zone.
# The versions of one history must sort in its order for dpkg and for rpm
# alike. The changelogs that the packages make of a version are the
# changelog cases', changelog.entries and changelog.parses.
# usage: versions.sh
set -uo pipefail
label=versions
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

need git dpkg rpm

release_log="# Changelog

## 1.0.0 (2026-12-22)

- The first release."
unreleased_log="# Changelog

## Unreleased

- A change since.

## 1.0.0 (2026-12-22)

- The first release."

# commit_dated DIR WHEN MESSAGE: commits all that DIR holds, at the time
# WHEN (git's format, with its zone), as author and committer.
commit_dated() {
	git -C "$1" add -A || harness_failure "git could not add in $1"
	GIT_AUTHOR_DATE=$2 GIT_COMMITTER_DATE=$2 git -C "$1" -c user.name=versions \
	    -c user.email=versions@example.org commit -q --allow-empty -m "$3" ||
	    harness_failure "git could not commit in $1"
}

# The history: a file before the release; the release's commit, which
# writes its heading; three commits after it, the second of which writes
# the release's heading into another file, the third of which is made in
# New York on New Year's Eve, past midnight in UTC.
history=$tmp/history
git init -q "$history" || harness_failure "git init failed"
echo "A project." >"$history/README"
commit_dated "$history" "2026-12-20T10:00:00+0000" "Start"
printf '%s\n' "$release_log" >"$history/CHANGELOG.md"
commit_dated "$history" "2026-12-22T09:00:00+0100" "Release 1.0.0"
release=$(git -C "$history" rev-parse HEAD)
git -C "$history" branch at-release
echo "More." >>"$history/README"
commit_dated "$history" "2026-12-23T10:00:00+0000" "After the release"
printf '## 1.0.0 (2026-12-22)\n' >"$history/fixture.md"
commit_dated "$history" "2026-12-24T10:00:00+0000" "A file that quotes the release's heading"
echo "Yet more." >>"$history/README"
commit_dated "$history" "2026-12-31T23:30:00-0500" "New Year's Eve in New York"
head=$(git -C "$history" rev-parse --short=7 HEAD)
snapshot=1.0.0+3.g$head
snapshot_date=2027-01-01T04:30:00Z

# version_of TREE [ENVIRONMENT...]: what the build takes for TREE's version
# and date, run with the ENVIRONMENT, in $said; its status in $status.
version_of() {
	local tree=$1
	shift
	said=$(env "$@" cmake -DSOURCE="$tree" -P "$source_dir/cmake/version.cmake" 2>&1)
	status=$?
}

# expect_version [--as NAME] WHAT TREE EXPECTED [ENVIRONMENT...]: TREE's
# version and date are EXPECTED, or where EXPECTED is "stops: TEXT", the
# build stops, saying TEXT. With --as, the version is kept as seen[NAME]
# for the check of the versions' order.
declare -A seen=()
expect_version() {
	local as=
	[ "$1" != --as ] || { as=$2 && shift 2; }
	local what=$1 tree=$2 expected=$3
	shift 3
	version_of "$tree" "$@"
	if [[ $expected == "stops: "* ]]; then
		expect_stopped "$what" "${expected#stops: }" "$said"
		return
	fi
	[ "$status" -eq 0 ] || bad "$what: status $status: $said" || return
	expect_equal "$what: the version and date" "$said" "$expected"
	[ -z "$as" ] || seen[$as]=${said%% *}
}

echo "-- histories"
clone() {
	rm -rf "$tmp/clone"
	git clone -q "$@" "file://$history" "$tmp/clone" || harness_failure "git clone $* failed"
}
clone
expect_version --as snapshot "three commits after the release" "$tmp/clone" "$snapshot $snapshot_date"
expect_version "the same, in New York's time zone" "$tmp/clone" "$snapshot $snapshot_date" TZ=America/New_York
git -C "$tmp/clone" checkout -q "$release"
expect_version --as release "the release's own commit" "$tmp/clone" "1.0.0 2026-12-22"
printf '%s\n' "$unreleased_log" >"$tmp/clone/CHANGELOG.md"
commit_dated "$tmp/clone" "2027-01-02T10:00:00+0000" "Unreleased after the release"
after=$(git -C "$tmp/clone" rev-parse --short=7 HEAD)
expect_version --as after-release "a commit after the release with an Unreleased section" \
    "$tmp/clone" "1.0.0+1.g$after 2027-01-02T10:00:00Z"

# A release commit that has an Unreleased section already is a snapshot.
rm -rf "$tmp/unreleased"
git init -q "$tmp/unreleased"
printf '%s\n' "$unreleased_log" >"$tmp/unreleased/CHANGELOG.md"
commit_dated "$tmp/unreleased" "2026-12-22T10:00:00+0000" "Release with Unreleased"
expect_version "a release commit with an Unreleased section" "$tmp/unreleased" \
    "1.0.0+0.g$(git -C "$tmp/unreleased" rev-parse --short=7 HEAD) 2026-12-22T10:00:00Z"

echo "-- shallow clones"
clone --depth 1
expect_version "a clone of depth 1" "$tmp/clone" "stops: fetch --unshallow"
clone --depth 4
expect_version "a clone whose history stops at the release" "$tmp/clone" "stops: fetch --unshallow"
clone --depth 5
expect_version "a clone of depth 5, which holds the release's parent" "$tmp/clone" "$snapshot $snapshot_date"
clone --depth 1 --branch at-release
expect_version "a clone of depth 1 of the release's own commit" "$tmp/clone" "stops: fetch --unshallow"

echo "-- copies without .git, and tarballs"
copy=$tmp/copy
fresh_copy() {
	rm -rf "$copy"
	mkdir "$copy"
	printf '%s\n' "$1" >"$copy/CHANGELOG.md"
}
fresh_copy "$release_log"
expect_version "a copy of a release without .git" "$copy" "1.0.0 2026-12-22"
fresh_copy "$unreleased_log"
expect_version "a copy without .git with an Unreleased section" "$copy" \
    "stops: neither. Build it from a git clone of the project, or from the tarball that the dist target of a build of one makes: cmake --build BUILD --target dist."
printf '%s\n' "$snapshot" "$snapshot_date" >"$copy/.tarball-version"
expect_version "a tarball of a snapshot" "$copy" "$snapshot $snapshot_date"
printf '%s\n' "$snapshot" >"$copy/.tarball-version"
expect_version "a tarball of a snapshot without its date" "$copy" "stops: nor a snapshot after it with its commit's time"
# The snapshots of another release, whose version only ends as one of
# 1.0.0 does, or has other characters for its dots, are none of this one.
for version in "1.0.0+x.gZZZ" "21.0.0+3.gabcdef0" "1a0b0+3.gabcdef0"; do
	printf '%s\n' "$version" "$snapshot_date" >"$copy/.tarball-version"
	expect_version "a tarball of $version, which is no snapshot of 1.0.0" "$copy" \
	    "stops: is neither the newest release"
done
printf '%s\n' "1.0.0" "2026-12-22" >"$copy/.tarball-version"
expect_version "a tarball named as the release, with an Unreleased section" "$copy" \
    "stops: is neither the newest release"
fresh_copy "# Changelog

## 1.0.0 (soon)"
expect_version "a release heading whose date is no day" "$copy" "stops: not a release heading"

echo "-- a tree in a folder of another checkout, and in a repository of its own"
# A folder of another checkout that holds a .git of its own, which is no
# repository, is no checkout that git answers for.
rm -rf "$tmp/outer"
git init -q "$tmp/outer"
mkdir -p "$tmp/outer/inner/.git"
printf '%s\n' "$unreleased_log" >"$tmp/outer/inner/CHANGELOG.md"
expect_version "a tree inside another checkout, with a .git that is none" "$tmp/outer/inner" \
    "stops: holds .git, but git answers for the checkout"
# The tree committed to a repository of its own, as git init makes it,
# which has no packed-refs yet, configures, its version a snapshot.
rm -rf "$tmp/own"
mkdir "$tmp/own"
git -C "$source_dir" archive HEAD | tar -x -C "$tmp/own" || harness_failure "git archive failed"
git -C "$tmp/own" init -q
git -C "$tmp/own" add -A
commit_dated "$tmp/own" "2027-01-03T10:00:00+0000" "The tree, in a repository of its own"
[ ! -e "$(git -C "$tmp/own" rev-parse --path-format=absolute --git-path packed-refs)" ] ||
    harness_failure "git init made a packed-refs, which this row is to be without"
cmake -S "$tmp/own" -B "$tmp/own-build" -DBUILD_TESTING=OFF >"$tmp/own.log" 2>&1 ||
    bad "the tree in a repository of its own, without packed-refs, does not configure: $(cat "$tmp/own.log")"

echo "-- the example of BUILDING.md, in the project's own history"
# shellcheck disable=SC2016 # Markdown's backquotes
example=$(unfolded <"$source_dir/BUILDING.md" |
    grep -o '`[0-9.]*+[0-9]*\.g[0-9a-f]*` is the [0-9]*th commit after [0-9.]*, commit [0-9a-f]*')
[ -n "$example" ] || harness_failure "BUILDING.md gives no example of a snapshot's version"
example_version=${example#\`} example_version=${example_version%%\`*}
example_commit=${example##* }
# The ordinal in words is the count in the version.
example_count=${example_version##*+} example_count=${example_count%%.*}
example_ordinal=${example#*\` is the } example_ordinal=${example_ordinal%%th *}
expect_equal "the ordinal of BUILDING.md's example, beside its version $example_version" \
    "$example_ordinal" "$example_count"
if git -C "$source_dir" cat-file -e "$example_commit^{commit}" 2>/dev/null; then
	rm -rf "$tmp/clone"
	clone_of "$source_dir" "$tmp/clone"
	git -C "$tmp/clone" checkout -q "$example_commit" ||
	    harness_failure "git could not check out $example_commit"
	version_of "$tmp/clone"
	expect_equal "the version of $example_commit, as BUILDING.md gives it" "${said%% *}" "$example_version"
elif [ -e "$(git -C "$source_dir" rev-parse --path-format=absolute --git-path shallow)" ]; then
	echo "not checked: the example's commit $example_commit, which this shallow clone lacks"
else
	bad "BUILDING.md's example names the commit $example_commit, which the project's history lacks"
fi

echo "-- the command that deepens a shallow clone, as BUILDING.md gives it"
# shellcheck disable=SC2016 # Markdown's backquotes
deepen=$(unfolded <"$source_dir/BUILDING.md" | grep -o 'gives the command that deepens it, `[^`]*`' |
    sed 's/.*`\(.*\)`/\1/')
[ -n "$deepen" ] || harness_failure "BUILDING.md gives no command that deepens a shallow clone"
clone --depth 1
version_of "$tmp/clone"
said_command=$(unfolded <<<"$said")
said_command=${said_command//" -C $tmp/clone "/ }
said_command=$(grep -o 'git [a-z-]* --[a-z-]*' <<<"$said_command")
expect_equal "the command that the configure of a shallow clone gives, as BUILDING.md gives it" \
    "$said_command" "$deepen"

echo "-- the order of the versions"
# The versions that the rows gave, of the release and of the snapshots
# after it, in the order of their commits, between a release before and
# the next; a row that gave none leaves a gap, which the row below names.
order=(0.9.0 "${seen[release]-}" "${seen[after-release]-}" "${seen[snapshot]-}" 1.0.1)
expect_equal "the versions of the history, in order" "${order[*]}" \
    "0.9.0 1.0.0 1.0.0+1.g$after $snapshot 1.0.1"
for ((i = 1; i < ${#order[@]}; i++)); do
	older=${order[i - 1]} newer=${order[i]}
	dpkg --compare-versions "$older" lt "$newer" ||
	    bad "dpkg does not sort $older before $newer"
	[ "$(rpm --eval "%{lua: print(rpm.vercmp('$older', '$newer'))}")" = -1 ] ||
	    bad "rpm does not sort $older before $newer"
done

[ "$failed" -eq 0 ] || exit 1
echo "versions: each history gives its version and date"
