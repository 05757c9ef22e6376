#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the commands that the documents mark (README.md, BUILDING.md,
# HACKING.md), each block of code below a line <!-- command: NAME -->, or
# <!-- command: NAME as root -->, as it stands there, as a user who owns a
# clone of the checkout, under umask 027, and root's as root there: the
# install of what the tests need, which must then be all there; the test
# command, and a Ctrl-C of the tests that it configured; the
# build-and-run command, whose output must end in the exact table, from a
# release build; the manual page of the build; the install into
# /usr/local, the tests of the programs installed there, and the removal,
# which must leave no file behind, and the same of a user's own prefix;
# the recipe that builds from the tarball, which must leave the checkout
# as it was and take no file that git does not track, and in whose tree,
# inside the checkout, dist must refuse to make a tarball; the Debian
# package, made by the user and installed by root, which must be the one
# of this build; the source packages, the Debian one holding dist's
# tarball and built by dpkg-buildpackage, and the RPM one rebuilt by
# rpmbuild as BUILDING.md says for Debian; the cross build, and its
# packages, which must be for the toolchain's machine; the benchmark; and
# a maintainer of one's own. Every command runs twice, with a commit in
# between, as a user runs them again; what root ran must leave nothing in
# the clone that the user cannot write. Root's commands run in a mount
# namespace of their own, where /usr/local is an empty folder, which must
# hide what a folder holds, and what dpkg writes goes to a layer of its
# own, so that the machine stays as it was. The commands of tests/README,
# but for the README's test command, must answer. A newcomer's first
# steps, building and running, the manual page and the Debian package,
# must work in a fresh root of Debian's unstable with what the README
# installs alone, the first steps with what its section on the build
# installs, before its section on the packages.
# Each block that a marker names is run; every failing row is reported.
# checks/documents.sh checks that each marker stands once.
# usage: readme.sh   (as root, which the user and root's commands need)
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -uo pipefail
label=readme
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

require_root "to run the documents' commands as a user who owns the clone, and those of root's as root"
clone=$tmp/clone
clone_of "$source_dir" "$clone"
mkdir "$tmp/home" || harness_failure "mkdir $tmp/home failed"
chown -R nobody: "$clone" "$tmp/home" || harness_failure "chown of $clone failed"
as_nobody "$tmp/home"
cd "$clone" || harness_failure "cannot enter $clone"

markers=$(command_markers)

# marked_command NAME: the lines of the code block below the marker, in
# whichever document has it, for the user, or, with NAME "... as root",
# for root. Each NAME taken goes to $tmp/taken.
marked_command() {
	local text
	text=$(marked_block "$1")
	[ -n "$text" ] || fail "no document (${documents[*]}) has the command $1"
	echo "$1" >>"$tmp/taken" || harness_failure "$tmp/taken cannot be written"
	printf '%s\n' "$text"
}

# run_marked NAME: runs the documents' command NAME as the user would type
# it; the check stops where it fails, as what follows builds on it.
run_marked() {
	local text
	text=$(marked_command "$1") || exit
	printf '$ %s\n' "$text"
	"${nobody[@]}" ${BENCH_RUNS:+BENCH_RUNS=$BENCH_RUNS} bash -euo pipefail -c "umask 027 && $text" ||
	    fail "the documents' command $1 failed, as the user types it"
}

# as_root NAME... -- CHECK...: runs the documents' root commands NAME, in
# their order, as root in the clone, in a namespace of their own, each
# shown and its output on standard error, then CHECK, whose output alone
# goes to standard output.
as_root() {
	local names=() text
	while [ "$1" != -- ]; do
		text=$(marked_command "$1 as root") || exit
		names+=("$text")
		shift
	done
	shift
	isolated over:/usr over:/var over:/etc empty:/usr/local -- \
	    bash "$source_dir/checks/helpers/in-order.sh" "${names[@]}" -- "$@" ||
	    fail "the documents' commands as root did not work as written"
}

# expect_nothing_of_roots WHAT: root, by WHAT, left nothing in the clone that
# the user cannot write.
expect_nothing_of_roots() {
	local roots
	roots=$(find "$clone" ! -user nobody)
	[ -z "$roots" ] || bad "$1 left files in the clone that the user cannot write: $roots"
}

# pass: every command of the documents, in their order.
pass() {
	# What the tests need, which root installs, is then all there.
	as_root test-tools -- dpkg-checkbuilddeps packaging/debian/control
	run_marked test
	# A Ctrl-C of the tests, as the user runs them.
	expect_interruptible "$clone/" "${nobody[@]}" ctest --test-dir build -j 2

	# The build's own messages come first; the table must end the output.
	run_marked run | tail -n "$(wc -l <tests/celsgrid.out)" >"$tmp/run.out"
	cmp -s "$tmp/run.out" tests/celsgrid.out ||
	    bad "the build-and-run command printed another table: $(diff tests/celsgrid.out "$tmp/run.out")"
	grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' build/CMakeCache.txt ||
	    bad "the default build is not a release build"
	# The user's umask, 027, made the build folder.
	expect_equal "the mode of the build folder that the user's commands made" \
	    "$(stat -c %a build)" 750

	run_marked manual >"$tmp/manual"
	facts build
	[[ " $(tail -n 1 "$tmp/manual" | tr -s ' ') " == *" tempgrid $tempgrid_version "* ]] ||
	    bad "the footer of the build's manual page does not name the version $tempgrid_version: $(tail -n 1 "$tmp/manual")"

	# What the install put in place, the removal takes away again, but
	# for the folders that it made, as the README says. The installed
	# tests are the user's to run.
	as_root install -- "${nobody[@]}" bash -euo pipefail -c "$(marked_command installed-tests)"
	as_root install uninstall -- find /usr/local ! -type d >"$tmp/left"
	[ ! -s "$tmp/left" ] || bad "the removal left: $(cat "$tmp/left")"
	# The same of a user's own prefix, in the user's home.
	run_marked user-install
	[ -x "$tmp/home/.local/bin/celsgrid" ] ||
	    bad "the user's install put no program in ~/.local/bin: $(ls -R "$tmp/home/.local" 2>&1)"
	run_marked user-installed-tests
	run_marked user-uninstall
	find "$tmp/home/.local" ! -type d >"$tmp/left"
	[ ! -s "$tmp/left" ] || bad "the user's removal left: $(cat "$tmp/left")"

	# A file that git does not track is no part of the tarball.
	"${nobody[@]}" git status --porcelain >"$tmp/before" || harness_failure "git cannot say the clone's status"
	untracked=$clone/untracked-by-the-readme-check
	echo "not for the tarball" >"$untracked" || harness_failure "$untracked cannot be written"
	run_marked tarball
	rm -f "$untracked"
	"${nobody[@]}" git status --porcelain | diff "$tmp/before" - ||
	    bad "the tarball recipe left files in the checkout"
	! tar -tzf build/dist/*.tar.gz | grep -F "${untracked##*/}" ||
	    bad "the tarball took a file that git does not track"
	# The unpacked tarball is inside this checkout, which dist must not
	# take for its own.
	require_dist_refused build/dist/build "is not the top of a git checkout of its own" "${nobody[@]}"

	# The package that root installs is the one that cpack just made.
	run_marked deb
	# shellcheck disable=SC2016 # dpkg-query's own field
	as_root deb-install -- dpkg-query -W -f '${Version}\n' "$tempgrid_name" >"$tmp/installed"
	echo "-- dpkg installed $tempgrid_name $(cat "$tmp/installed")"
	expect_equal "the version of the package that the README installs" "$(cat "$tmp/installed")" \
	    "$tempgrid_version"

	# The source packages, the Debian one holding dist's tarball, and
	# the Debian package built from it.
	run_marked source-packages
	local rpm_version=${tempgrid_version//+/^} file
	for file in "${tempgrid_name}_$tempgrid_version.orig.tar.gz" \
	    "${tempgrid_name}_$tempgrid_version-1.debian.tar.xz" "${tempgrid_name}_$tempgrid_version-1.dsc" \
	    "$tempgrid_name-$rpm_version-1.src.rpm"; do
		[ -f "build/dist/$file" ] || bad "the source packages' commands wrote no build/dist/$file"
	done
	cmp -s "build/dist/$tempgrid_tarball.tar.gz" "build/dist/${tempgrid_name}_$tempgrid_version.orig.tar.gz" ||
	    bad "the Debian source package holds another tarball than dist's"
	run_marked debian-build
	compgen -G "build/dist/${tempgrid_name}_$tempgrid_version-1_*.deb" >/dev/null ||
	    bad "the Debian source package's build made no package: $(ls build/dist)"
	run_marked rpm-rebuild 2>&1 | tee "$tmp/rebuild.log"
	compgen -G "$tmp/home/rpmbuild/RPMS/*/$tempgrid_name-$rpm_version-1.*.rpm" >/dev/null ||
	    bad "rpmbuild --rebuild of the RPM source package made no package: $(ls -R "$tmp/home/rpmbuild/RPMS")"
	# The probe built, and ctest's summary, which neither tool translates.
	for shown in 'probe\.cpp' 'tests passed'; do
		grep -q "$shown" "$tmp/rebuild.log" ||
		    bad "rpmbuild --rebuild of the RPM source package shows no '$shown' of the tests: $(cat "$tmp/rebuild.log")"
	done
	# Without the check, as BUILDING.md says, the recipe builds no tests,
	# nor runs its %check, which rpmbuild says in the C locale's words.
	"${nobody[@]}" env LC_ALL=C rpmbuild --rebuild --nodeps --load packaging/fedora/macros --without check \
	    "build/dist/$tempgrid_name-$rpm_version-1.src.rpm" >"$tmp/rebuild.log" 2>&1 ||
	    bad "rpmbuild --rebuild --without check failed: $(cat "$tmp/rebuild.log")"
	! grep -q 'Executing(%check)\|probe\.cpp' "$tmp/rebuild.log" ||
	    bad "rpmbuild --rebuild --without check built or ran the tests: $(grep 'Executing(%check)\|probe\.cpp' "$tmp/rebuild.log")"

	# A cross build, whose programs and packages are for the toolchain's
	# machine.
	run_marked cross-build
	readelf -h build-arm64/celsgrid/celsgrid | grep -q 'Machine: *AArch64' ||
	    bad "the cross build made no program for arm64: $(readelf -h build-arm64/celsgrid/celsgrid 2>&1)"
	run_marked cross-packages
	expect_equal "the architecture of the cross build's Debian package" \
	    "$(dpkg-deb -f build-arm64/"${tempgrid_name}"_*.deb Architecture 2>&1)" arm64
	expect_equal "the architecture of the cross build's RPM" \
	    "$(rpm -qp --qf '%{ARCH}' build-arm64/"$tempgrid_name"-*.rpm 2>&1)" aarch64

	# The benchmark, at fewer runs than a user would make.
	BENCH_RUNS=20 run_marked benchmark

	# The maintainer and home page of a packager's own, which the build
	# then names, last, as they stay in the build's cache.
	run_marked maintainer
	facts build
	expect_equal "the maintainer that BUILDING.md names" "$tempgrid_maintainer" \
	    "Your Name <you@example.net>"
	expect_equal "the home page that BUILDING.md names" "$tempgrid_homepage" \
	    "https://example.net/tempgrid"

	expect_nothing_of_roots "root's commands"
}

# An empty folder over a folder in the namespace hides what it holds,
# whatever this machine's /usr/local holds.
{ mkdir "$tmp/held" && touch "$tmp/held/file"; } || harness_failure "$tmp/held cannot be made"
isolated "empty:$tmp/held" -- find "$tmp/held" -mindepth 1 >"$tmp/seen" 2>&1 ||
    fail "a namespace with an empty folder over $tmp/held failed: $(cat "$tmp/seen")"
[ ! -s "$tmp/seen" ] || bad "an empty folder over $tmp/held in the namespace hid nothing: $(cat "$tmp/seen")"
# A layer over the folder that holds the scratch folder, as /var over a
# TMPDIR of /var/tmp, leaves the next layer its place, and what is written
# to the scratch folder stays written.
# shellcheck disable=SC2016 # for the namespace's bash to expand
isolated "over:${tmp%/*}" over:/etc -- bash -c 'touch "$1/layered"' layered "$tmp" >"$tmp/seen" 2>&1 ||
    bad "a namespace with a layer over ${tmp%/*}, which holds the scratch folder, then over /etc, failed: $(cat "$tmp/seen")"
[ -e "$tmp/layered" ] ||
    bad "what the namespace wrote to the scratch folder, below a layer over ${tmp%/*}, went with the layer"

pass
"${nobody[@]}" git -c user.name=readme -c user.email=readme@example.org commit -q --allow-empty \
    -m "A commit between two runs of the documents' commands" || harness_failure "git cannot commit in $clone"
echo "-- again, after a commit"
pass
# Every command that the documents mark has been run.
expect_equal "the documents' commands that were run" "$(sort -u "$tmp/taken" | tr '\n' ,)" \
    "$(sort -u <<<"$markers" | tr '\n' ,)"

# A newcomer's first steps, in a fresh root of Debian's unstable with what
# the README installs alone (checks/helpers/newcomer-root.sh): the build
# and run, whose output ends in the exact table; the manual page; and the
# Debian package.
echo "-- the README's first steps in a fresh root of unstable, with what it installs alone"
newcomer=$tmp/newcomer
mkdir "$newcomer" || harness_failure "mkdir $newcomer failed"
clone_of "$source_dir" "$newcomer/clone"
if ! in_debian_root minbase unstable "$newcomer" newcomer-root.sh \
    BUILD_PACKAGES="$(readme_install "Build and run" | paste -sd ' ' -)" \
    PACKAGE_PACKAGES="$(readme_install Packages | paste -sd ' ' -)" \
    RUN="$(marked_command run)" MANUAL="$(marked_command manual)" DEB="$(marked_command deb)" \
    >"$tmp/newcomer.log" 2>&1; then
	bad "the README's first steps failed in a fresh root, with what it installs alone: $(cat "$tmp/newcomer.log")"
else
	tail -n "$(wc -l <tests/celsgrid.out)" "$newcomer/run.out" | cmp -s - tests/celsgrid.out ||
	    bad "the newcomer's build-and-run command printed another table: $(cat "$newcomer/run.out")"
	grep -q '^CELSGRID(1)' "$newcomer/manual.out" ||
	    bad "the newcomer's manual command showed no page: $(cat "$newcomer/manual.out")"
	compgen -G "$newcomer/clone/build/tempgrid_*.deb" >/dev/null ||
	    bad "the newcomer's command made no Debian package: $(cat "$newcomer/deb.out")"
	# The first steps had the build's packages alone: none that the
	# section on the packages installs came before it, but with the root.
	if [ ! -s "$newcomer/base.list" ] || [ ! -s "$newcomer/first.list" ]; then
		harness_failure "the newcomer's root listed no packages: $(ls "$newcomer")"
	fi
	for package in $(readme_install Packages); do
		! grep -qx -- "$package" "$newcomer/first.list" || grep -qx -- "$package" "$newcomer/base.list" ||
		    bad "the newcomer's first steps had $package, which the README's section on the packages installs, so they do not show that the build's packages are enough"
	done
fi

# The commands that tests/README gives, indented, beside the README's own
# test command: each answers, as the user types it.
echo "-- the commands of tests/README"
while IFS= read -r line; do
	line=${line%%#*}
	printf '$ %s\n' "$line"
	"${nobody[@]}" bash -euo pipefail -c "umask 027 && $line" >"$tmp/said" 2>&1 ||
	    bad "tests/README's command $line failed: $(cat "$tmp/said")"
	[ -s "$tmp/said" ] || bad "tests/README's command $line said nothing"
done < <(grep -E '^    (bash|ctest) ' tests/README)

[ "$failed" -eq 0 ] || exit 1
echo "readme: the documents' commands work as written, twice"
