#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the source packages that the dsc and srpm targets write, whose
# tarball is dist's, the way distributions do, each with its own tools and
# its recipe in packaging/NAME, as a user who is not root, with a clean
# environment but CI=true, in a French locale, running the test suite as
# its build does:
#   Debian  dpkg-source -x and dpkg-buildpackage, in a clean root of
#           build-essential and the recipe's Build-Depends alone, of
#           Debian's oldstable, stable and unstable, each with gcc and with
#           clang, each fresh from the Debian archive that this machine's
#           apt sources name (mmdebstrap), with the tests strict: a tool
#           that the tests need and the recipe does not name fails the
#           build. The suite's own lintian then lints it there; and the
#           tests of the installed programs that the recipe declares
#           (debian/tests/control) run against the package installed in
#           another fresh root, of the package and what the tests declare
#           alone, as autopkgtest's testbed holds, where they fail if what
#           they need is not declared, and, strict as declared, fail
#           again, naming it, once strace is removed. In the roots of
#           stable and unstable, CI's steps of the linters run too, with
#           those suites' linters, on a clone of the checkout. A cross
#           build for arm64 in a root of oldstable and of stable runs its
#           tests too, those that run its programs skipping, as they say,
#           for want of an emulator, as does a case that meets a tool of
#           arm64's. The debug information of each build names the
#           compiler that the build was to use;
#   Fedora  rpmbuild --rebuild, debug information and its sources
#           included, on this machine, with the locale sources and the
#           pseudo-terminals hidden: the cases that need them skip, saying
#           why; rpmlint, and the same tests of the installed programs,
#           with the package's contents over /usr.
# lintian and rpmlint must find nothing in what the tarball gave, and the
# recipes' descriptions name each program.
# Run it as root, which it needs for the build roots, to hide what the
# Fedora build is not to have, to lay the packages over /usr, in mount
# namespaces of their own, and to build as another user.
# usage: distro-build.sh [NAME[:ARGUMENT...]...]
#   each build by default; SOURCE_DATE_EPOCH defaults to the commit's time.
#   debian:SUITE[:COMPILER[:ARCH]] builds in a root of SUITE, with
#   COMPILER (gcc, or clang through the recipe's build profile
#   pkg.tempgrid.clang), and for ARCH.
# A distribution is its recipe folder and a function distribution_NAME,
# which builds its source package in $work, checks what it made, runs the
# tests of its installed package, and sets $package to the package that
# holds the programs. What is done in a Debian root is
# checks/helpers/debian-build-root.sh, and in the root of its tests
# checks/helpers/debian-test-root.sh, each of which takes its values from
# the environment.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -uo pipefail
label=distro-build
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

require_root "for the build roots and to build as another user"
need unshare setpriv localedef dpkg-deb rpm2cpio cpio rpmlint
recipes=$source_dir/packaging
source_date_epoch "$source_dir" || harness_failure "git cannot give the time of the last commit"

# The source packages that a packager takes, as the dsc and srpm targets
# write them, and the facts of the tree that they are made of. The Debian
# one holds the tarball that dist makes, byte for byte.
quietly cmake -S "$source_dir" -B "$tmp/dist" -DBUILD_TESTING=OFF
quietly cmake --build "$tmp/dist" --target dist
facts "$tmp/dist"
top=$tempgrid_tarball
{ mkdir "$tmp/packages" && cp "$tmp/dist/dist/$top.tar.gz" "$tmp/packages/"; } ||
    harness_failure "the tarball cannot be copied to $tmp/packages"
quietly cmake --build "$tmp/dist" --target dsc
quietly cmake --build "$tmp/dist" --target srpm
# Fedora writes a snapshot after a release with a caret, where the
# tarball's name has a plus.
rpm_version=${tempgrid_version//+/^}
dsc=$tmp/dist/dist/${tempgrid_name}_$tempgrid_version-1.dsc
srpm=$tmp/dist/dist/$tempgrid_name-$rpm_version-$tempgrid_rpm_release.src.rpm
tarball=$tmp/dist/dist/${tempgrid_name}_$tempgrid_version.orig.tar.gz
for file in "$dsc" "$srpm" "$tarball"; do
	[ -f "$file" ] || fail "the dsc and srpm targets wrote no ${file##*/}: $(ls "$tmp/dist/dist")"
done
cmp "$tmp/packages/$top.tar.gz" "$tarball" ||
    fail "the Debian source package's ${tarball##*/} is not the tarball that dist makes"

# The users' folder, whatever the modes above the checkout.
work=$tmp/work
mkdir -p "$work" || harness_failure "mkdir $work failed"
french=(LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8 LANGUAGE=fr)

# require_suite_ran LOG: the package build ran the test suite, and it
# passed.
require_suite_ran() {
	grep -q '100% tests passed' "$1" || fail "the test suite did not run: $(cat "$1")"
}


# distribution_debian SUITE [COMPILER [ARCH]]: the Debian package, built,
# linted, installed and tested in a clean root of the suite SUITE
# (oldstable, stable, unstable), by that suite's own tools; with a
# COMPILER other than gcc, through the recipe's build profile
# pkg.tempgrid.COMPILER; and with ARCH, cross-built for Debian's
# architecture ARCH from that root's own, its tests run but for those that
# would run its programs, which skip, saying why, as the root has no
# emulator for them: such a build is neither strict, nor linted, nor
# installed. The debug information of its programs names the compiler
# that built them.
distribution_debian() {
	need mmdebstrap
	local suite=$1 compiler=${2:-gcc} arch=${3-} profile="" strict=TEMPGRID_STRICT=1
	local dir=$work/debian-$suite-$compiler${arch:+-$arch} lint=
	[ "$compiler" = gcc ] || profile=pkg.$tempgrid_name.$compiler
	[ -z "$arch" ] || strict=
	mkdir -p "$dir" || harness_failure "mkdir $dir failed"
	if [ "$compiler" = gcc ] && [ -z "$arch" ] && [[ " ${lint_suites[*]} " == *" $suite "* ]]; then
		clone_of "$source_dir" "$dir/checkout"
		lint=${lint_steps[*]}
	fi
	expect_describes "the Debian recipe's Description" \
	    "$(sed -n '/^Description:/,/^$/p' "$recipes/debian/control")"
	cp "$dsc" "$tarball" "${dsc%.dsc}".debian.tar.* "$dir/" ||
	    harness_failure "the source package cannot be copied to $dir"
	local what="Debian $suite with $compiler${arch:+ for $arch}"
	echo "-- $what: dpkg-source -x ${dsc##*/}, dpkg-buildpackage -us -uc${arch:+ -a$arch}${profile:+ -P$profile} in a clean root"
	in_debian_root buildd "$suite" "$dir" debian-build-root.sh DSC="${dsc##*/}" TOP="$top" \
	    NAME="$tempgrid_name" VERSION="$tempgrid_version-1" ARCH="$arch" PROFILE="$profile" \
	    STRICT="$strict" LOCALE="${french[*]}" SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" \
	    LINTIAN_OPTIONS="$(printf '%s\n' "${lintian_options[@]}")" LINT_STEPS="$lint" \
	    >"$tmp/debian.log" 2>&1 ||
	    fail "$what: the build root could not be made, or the build failed in it: $(errors_first "$tmp/debian.log")"
	grep -- '^-- built in ' "$tmp/debian.log"
	require_suite_ran "$tmp/debian.log"
	[ -z "$lint" ] || grep -x "CI passed: ${lint_steps[*]}" "$tmp/debian.log" ||
	    fail "$what: the linters did not run: $(cat "$tmp/debian.log")"
	package=$(compgen -G "$dir/${tempgrid_name}_$tempgrid_version-1_*.deb")
	expect_built_by "$what" "$compiler" "$dir/$tempgrid_name-dbgsym_$tempgrid_version-1_"*.deb
	if [ -n "$arch" ]; then
		expect_equal "the architecture of the package of $what" \
		    "$(dpkg-deb -f "$package" Architecture)" "$arch"
		grep -q 'this one runs only under an emulator or through binfmt' "$tmp/debian.log" ||
		    bad "$what: the cases that run the programs did not say why they skipped: $(cat "$tmp/debian.log")"
		return 0
	fi

	cp "$dir/lintian.log" "$dir/lintian.err" "$tmp/" ||
	    harness_failure "$what: the build root left no lintian.log and lintian.err"
	judge_lintian "$(cat "$dir/lintian.status")" "$tempgrid_name=$tempgrid_version-1" \
	    "$tempgrid_name source=$tempgrid_version-1"
	local pattern tags
	while read -r pattern tags; do
		# shellcheck disable=SC2053,SC2086 # a pattern; the tags, one a word
		[[ -z $pattern || $suite:$compiler != $pattern ]] || allow_lintian_tags $tags
	done <<<"$lintian_allowed"
	expect_lintian_clean
	debian_tests "$suite" "$package" "$what"
}

# debian_tests SUITE PACKAGE WHAT: the tests of the installed package, as
# debian/tests/control declares them, in a fresh root of SUITE that holds
# PACKAGE and what the tests declare alone, as autopkgtest's testbed
# does, run by checks/helpers/debian-test-root.sh: they pass, and fail
# where what they declare is missing, as once strace is removed there.
debian_tests() {
	local suite=$1 package=$2 what=$3 dir test_depends status
	dir=$work/debian-tests-$suite
	# What the tests need, with the package itself (@) installed first.
	test_depends=$(sed -n '/^Depends:/,/^[^ ]/{s/^Depends://;/^[A-Z]/d;p}' \
	    "$recipes/debian/tests/control" | tr -d '\n' | sed "s/@/$tempgrid_name/")
	rm -rf "$dir"
	{ mkdir -p "$dir/tests" && cp "$package" "$dir/" && tar -xzf "$tarball" -C "$dir/tests"; } ||
	    harness_failure "the package and the tarball cannot be laid out in $dir"
	echo "-- $what: the tests of the installed package, in a fresh root: $test_command"
	in_debian_root minbase "$suite" "$dir" debian-test-root.sh NAME="$tempgrid_name" \
	    VERSION="$tempgrid_version-1" TOP="$top" LOCALE="${french[*]}" \
	    TEST_DEPENDS="$test_depends" TEST_COMMAND="$test_command" >"$tmp/debian-tests.log" 2>&1 ||
	    fail "$what: the tests of the installed package failed in a fresh root: $(errors_first "$tmp/debian-tests.log")"
	grep ' passed, ' "$dir/installed.log"
	[ ! -s "$dir/installed.err" ] ||
	    bad "$what: the tests of the installed package wrote to standard error, which their Restrictions do not allow: $(cat "$dir/installed.err")"
	# Strict, as declared, they fail where what they declare is missing.
	status=$(cat "$dir/without.status") || harness_failure "the test root left no without.status"
	[ "$status" != 0 ] ||
	    bad "$what: the tests of the installed package passed without strace, which they declare, so they do not run strict: $(cat "$dir/without.log")"
	grep -q 'strace is needed and missing' "$dir/without.log" ||
	    bad "$what: without strace, the tests of the installed package did not say that it is missing: $(cat "$dir/without.log")"
}

# expect_built_by WHAT COMPILER DBGSYM: the -dbgsym package DBGSYM holds
# each program's debug information, put there by dh_strip, and the
# producers that its compilation units name, in the strings of its files,
# with those that dwz moved to a file of their own, are of COMPILER (gcc
# or clang) alone.
expect_built_by() {
	local what=$1 compiler=$2 root=$work/dbgsym file producers
	rm -rf "$root"
	dpkg-deb -x "$3" "$root" || harness_failure "dpkg-deb -x $3 failed"
	mapfile -t debug < <(find "$root" -path '*/.build-id/*.debug' -type f)
	[ "${#debug[@]}" -eq "$(programs | wc -l)" ] ||
	    bad "$what: the -dbgsym package holds ${#debug[@]} programs' debug information, expected $(programs | wc -l)" ||
	    return
	producers=$(find "$root" -type f | while IFS= read -r file; do
		readelf -z --string-dump=.debug_str "$file" 2>/dev/null
	done | grep -oE 'GNU C\+\+[0-9]+ [0-9.]+|clang version [0-9.]+' | sort -u)
	[ -n "$producers" ] || harness_failure "$what: the debug information names no compiler"
	local own='^GNU C\+\+' other='^clang version'
	[ "$compiler" = gcc ] || own="^$compiler version" other='^GNU C\+\+'
	if ! grep -qE "$own" <<<"$producers" || grep -qE "$other" <<<"$producers"; then
		bad "$what: the programs were built by another compiler than $compiler: $producers"
	fi
}

distribution_fedora() {
	need rpmbuild find-debuginfo eu-strip
	local dir=$work/fedora
	mkdir -p "$dir/home" "$dir/locales" || harness_failure "mkdir $dir/home failed"
	expect_describes "the Fedora recipe's %description" \
	    "$(rpm -qp --qf '%{DESCRIPTION}' "$srpm")"
	cp "$srpm" "$recipes/fedora/macros" "$dir/" || harness_failure "the source RPM cannot be copied to $dir"
	quietly localedef -i fr_FR -f UTF-8 "$dir/locales/fr_FR.UTF-8"
	chown -R nobody: "$dir" || harness_failure "chown of $dir failed"
	echo "-- Fedora: rpmbuild --rebuild ${srpm##*/}, with neither locale sources nor terminals"
	# The recipe names what the build needs for Fedora's build system,
	# which is not this machine's.
	as_nobody "$dir/home"
	(cd "$dir" && isolated empty:/usr/share/i18n empty:/dev/pts -- \
	    "${nobody[@]}" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$dir/home" \
	    LOCPATH="$dir/locales" "${french[@]}" SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" CI=true \
	    rpmbuild --rebuild --nodeps --load="$dir/macros" --define "_topdir $dir" \
	    "$dir/${srpm##*/}") >"$tmp/fedora.log" 2>&1 ||
	    fail "rpmbuild failed: $(errors_first "$tmp/fedora.log")"
	require_suite_ran "$tmp/fedora.log"
	grep -q 'terminal-faults: a pseudo-terminal (.*) is missing' "$tmp/fedora.log" ||
	    fail "the cases that need a terminal did not say that it was missing: $(cat "$tmp/fedora.log")"

	expect_rpmlint_clean "$(fedora_rpmlint)" "$dir"/RPMS/*/*.rpm "$srpm"
	rpm -qpl "$dir"/RPMS/*/"$tempgrid_name-debugsource-"*.rpm >"$tmp/sources" ||
	    fail "rpmbuild made no debugsource package that rpm can read: $(ls -R "$dir/RPMS")"
	for prog in $(programs); do
		grep -q "/$prog/$prog\.cpp$" "$tmp/sources" ||
		    fail "the debugsource package lacks $prog.cpp: $(cat "$tmp/sources")"
	done
	package=$(compgen -G "$dir/RPMS/*/$tempgrid_name-$rpm_version-1.*.rpm")
	require_installed_tests fedora "$package"
}

# The lintian tags that a Debian build may draw, a build (SUITE:COMPILER,
# as a pattern) and its tags a row, which belong to the minimal recipe and
# the suites' own lintian, not to the tarball. The recipe is no real
# upload, which would close the bug that asked for the package, and the
# home page is a placeholder, with no releases to watch or describe. The
# recipe builds on the stable release, and follows the policy of unstable:
# each other suite's lintian measures it against its own release.
# oldstable's and stable's know no policy as new; where glibc is older than
# 2.38, as on oldstable, its fortified printf is a macro that clang cannot
# expand, and clang calls the plain one, as the hardening case expects of
# it there. unstable's calls redundant the newest compat level that
# stable's debhelper holds stable, and what stable's lintian asks for
# (Priority, Rules-Requires-Root).
lintian_allowed="
*:*             initial-upload-closes-no-bugs debian-watch-file-is-missing upstream-metadata-file-is-missing
oldstable:*     newer-standards-version
stable:*        newer-standards-version
oldstable:clang hardening-no-fortify-functions
unstable:*      package-uses-old-debhelper-compat-version redundant-priority-optional-field redundant-rules-requires-root-no-field
"

# CI's steps of the linters, which the tree passes with the linters of each
# of these suites as well as with this machine's.
lint_steps=(format tidy cppcheck shellcheck)
lint_suites=(stable unstable)

# The Debian recipe's tests of the installed package, as autopkgtest runs
# them: from the source tree, as a user who is not root.
test_command=$(sed -n 's/^Test-Command: //p' "$recipes/debian/tests/control")
[ -n "$test_command" ] || fail "debian/tests/control declares no Test-Command"

# require_installed_tests NAME PACKAGE: those tests, run as nobody, against
# the contents of PACKAGE, of the distribution NAME, laid over /usr and not
# installed on the machine.
require_installed_tests() {
	local name=$1 package=$2 root=$work/$1-root
	unpack "$package" "$root"
	echo "-- the installed tests of $name's package: $test_command"
	tar -xzf "$tarball" -C "$root" || harness_failure "tar cannot unpack $tarball in $root"
	as_nobody "$work"
	(cd "$root/$top" && isolated "usr:$root" -- "${nobody[@]}" env -i \
	    PATH=/usr/bin:/bin "${french[@]}" TEMPGRID_STRICT=1 bash -c "$test_command") \
	    >"$tmp/installed.log" 2>&1 ||
	    fail "the tests of $name's installed package failed: $(errors_first "$tmp/installed.log")"
	grep ' passed, ' "$tmp/installed.log"
}

# Each build: a distribution, and what its function takes after a colon.
[ $# -gt 0 ] || set -- debian:oldstable debian:stable debian:unstable debian:oldstable:clang \
    debian:stable:clang debian:unstable:clang debian:oldstable:gcc:arm64 debian:stable:gcc:arm64 fedora
for build; do
	IFS=: read -ra words <<<"$build"
	declare -F "distribution_${words[0]}" >/dev/null || fail "no distribution ${words[0]}"
	package=
	"distribution_${words[0]}" "${words[@]:1}"
	[ -n "$package" ] || fail "$build made no package of the programs"
done
[ "$failed" -eq 0 ] || exit 1
echo "distro-build: the tarball builds, tests and packages the distributions' way: $*"
