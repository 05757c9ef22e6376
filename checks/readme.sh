#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the commands that the documents mark (README.md, BUILDING.md,
# HACKING.md), each block of code below a line <!-- command: NAME -->, or
# <!-- command: NAME as root -->, as it stands there, as a user who owns a
# clone of the checkout, under umask 027 and with a TMPDIR of the user's
# own, and root's as root there: the installs of what the build, the tests
# and the package cases need, which must then be all there; the test
# command, and a Ctrl-C of the tests that it configured; the
# build-and-run command, whose output must end in the exact table, from a
# release build; the manual page of the build; the install into
# /usr/local, the tests of the programs installed there, and the removal,
# which must leave no file behind, and the same of a user's own prefix;
# the recipe that builds from the tarball, which must leave the checkout
# as it was and take no file that git does not track, and in whose tree,
# inside the checkout, dist must refuse to make a tarball; the Debian
# package, made by the user and installed by root, which must be the one
# of this build, and the RPM; the source packages, the Debian one holding
# dist's tarball and built by dpkg-buildpackage, and the RPM one rebuilt
# by rpmbuild as BUILDING.md says for Debian, with its debuginfo and
# debugsource packages and no error; the cross build, and its packages,
# which must be for the toolchain's machine; the benchmark; and a
# maintainer of one's own. Every command runs twice, with a commit in
# between, as a user runs them again; what root ran must leave nothing in
# the clone that the user cannot write. Root's commands run in a mount
# namespace of their own, answering yes to apt, where /usr/local is an
# empty folder, which must hide what a folder holds, and what dpkg writes
# goes to a layer of its own, so that the machine stays as it was; a
# layer over the folder that holds the scratch folder, named through a
# link too, must leave it the machine's own, and where /proc is missing,
# the namespace must say so, as a fault of the harness that reaches the
# log. The commands of tests/README, but for the README's test command,
# must answer. A newcomer's first steps, building and running, the manual
# page and the packages, must work in a fresh root of Debian's unstable
# with what the README installs alone, the first steps with what it
# installs for the build, before what it installs for the package cases.
# Each block that a marker names is run; every failing row is reported.
# checks/documents.sh checks that each marker stands once.
# usage: readme.sh [packaging]   (as root, which the user and root's
#                                commands need)
#   packaging   the build-and-run command and the commands that make and
#               build the tarball and the packages alone, once, with none
#               of root's, as the newest step runs them where Debian's
#               tools are newest
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -uo pipefail
label=readme
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99

require_root "to run the documents' commands as a user who owns the clone, and those of root's as root"
mode=${1-all}
if [ $# -gt 1 ] || [[ $mode != all && $mode != packaging ]]; then
	fail "usage: readme.sh [packaging]"
fi
clone=$tmp/clone
clone_of "$source_dir" "$clone"
mkdir "$tmp/home" || harness_failure "mkdir $tmp/home failed"
chown -R nobody: "$clone" "$tmp/home" || harness_failure "chown of $clone failed"
as_nobody "$tmp/home"
cd "$clone" || harness_failure "cannot enter $clone"

markers=$(command_markers) || harness_failure "the documents mark no command"

# marked_command NAME: the lines of the code block below the marker, in
# whichever document has it, for the user, or, with NAME "... as root",
# for root. Each NAME taken goes to $tmp/taken.
marked_command() {
	local text
	text=$(marked_block "$1") || fail "no document (${documents[*]}) has the command $1"
	echo "$1" >>"$tmp/taken" || harness_failure "$tmp/taken cannot be written"
	printf '%s\n' "$text"
}

# run_marked NAME [LOG]: runs the documents' command NAME as the user would
# type it, what it prints shown, or written to LOG; the check stops where
# it fails, as what follows builds on it.
run_marked() {
	local text log=${2-} status=0
	text=$(marked_command "$1") || exit
	printf '$ %s\n' "$text"
	local command=("${nobody[@]}" ${BENCH_RUNS:+"BENCH_RUNS=$BENCH_RUNS"} bash -euo pipefail -c "umask 027 && $text")
	if [ -z "$log" ]; then
		"${command[@]}" || status=$?
	else
		"${command[@]}" >"$log" 2>&1 || status=$?
	fi
	[ "$status" -eq 0 ] ||
	    fail "the documents' command $1 failed, as the user types it, with status $status${log:+: $(errors_first "$log")}"
}

# as_root NAME... -- CHECK...: runs the documents' root commands NAME, in
# their order, as root in the clone, in a namespace of their own, each
# shown and its output on standard error, answering yes to apt as a user
# does, then CHECK, whose output alone goes to standard output.
printf 'APT::Get::Assume-Yes "true";\n' >"$tmp/apt.conf" || harness_failure "$tmp/apt.conf cannot be written"
as_root() {
	local names=() text
	while [ "$1" != -- ]; do
		text=$(marked_command "$1 as root") || exit
		names+=("$text")
		shift
	done
	shift
	isolated over:/usr over:/var over:/etc empty:/usr/local -- \
	    env APT_CONFIG="$tmp/apt.conf" DEBIAN_FRONTEND=noninteractive \
	    bash "$source_dir/checks/helpers/in-order.sh" "${names[@]}" -- "$@" ||
	    fail "the documents' commands as root did not work as written"
}

# expect_installs NAME: root's command NAME installs the Debian packages
# that it names, which are all there after it.
expect_installs() {
	local packages
	packages=$(block_installs "$1 as root") || fail "the documents' command $1 as root installs no package"
	# shellcheck disable=SC2016,SC2086 # dpkg-query's own field; the packages, one a word
	as_root "$1" -- dpkg-query -W -f '${db:Status-Status} ${binary:Package}\n' $packages >"$tmp/status"
	! grep -v '^installed ' "$tmp/status" >"$tmp/missing" ||
	    bad "the documents' command $1 as root left packages that it installs not installed: $(cat "$tmp/missing")"
}

# expect_nothing_of_roots WHAT: root, by WHAT, left nothing in the clone that
# the user cannot write.
expect_nothing_of_roots() {
	local roots
	roots=$(find "$clone" ! -user nobody) || harness_failure "find cannot list $clone"
	[ -z "$roots" ] || bad "$1 left files in the clone that the user cannot write: $roots"
}

# built: the build-and-run command, whose output ends in the table, of a
# release build, in a build folder that the user's umask, 027, made.
built() {
	run_marked run "$tmp/run.log"
	tail -n "$(wc -l <tests/celsgrid.out)" "$tmp/run.log" >"$tmp/run.out" ||
	    harness_failure "tail cannot read $tmp/run.log"
	cmp -s "$tmp/run.out" tests/celsgrid.out ||
	    bad "the build-and-run command printed another table: $(diff tests/celsgrid.out "$tmp/run.out")"
	grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' build/CMakeCache.txt ||
	    bad "the default build is not a release build"
	expect_equal "the mode of the build folder that the user's commands made" \
	    "$(stat -c %a build)" 750
	facts build
}

# packaging: the commands that make and build the packages, in a build of
# built's: the tarball, and the build of it; the packages of the build;
# the source packages, the Debian one holding dist's tarball, and the
# packages built of them; and the cross build, and its packages.
packaging() {
	local rpm_version=${tempgrid_version//+/^} file untracked
	# A file that git does not track is no part of the tarball.
	"${nobody[@]}" git status --porcelain >"$tmp/before" || harness_failure "git cannot say the clone's status"
	untracked=$clone/untracked-by-the-readme-check
	echo "not for the tarball" >"$untracked" || harness_failure "$untracked cannot be written"
	run_marked tarball "$tmp/tarball.log"
	rm -f "$untracked"
	"${nobody[@]}" git status --porcelain >"$tmp/after" || harness_failure "git cannot say the clone's status"
	diff "$tmp/before" "$tmp/after" || bad "the tarball recipe left files in the checkout"
	tar -tzf build/dist/*.tar.gz >"$tmp/tarball.list" || harness_failure "tar cannot list build/dist/*.tar.gz"
	! grep -F "${untracked##*/}" "$tmp/tarball.list" || bad "the tarball took a file that git does not track"
	# The unpacked tarball is inside this checkout, which dist must not
	# take for its own.
	require_dist_refused build/dist/build "is not the top of a git checkout of its own" "${nobody[@]}"

	run_marked deb
	run_marked rpm
	compgen -G "build/$tempgrid_name-$tempgrid_version-1.*.rpm" >/dev/null ||
	    bad "the README's cpack of the RPM made no RPM: $(ls build)"

	run_marked source-packages
	for file in "${tempgrid_name}_$tempgrid_version.orig.tar.gz" \
	    "${tempgrid_name}_$tempgrid_version-1.debian.tar.xz" "${tempgrid_name}_$tempgrid_version-1.dsc" \
	    "$tempgrid_name-$rpm_version-1.src.rpm"; do
		[ -f "build/dist/$file" ] || bad "the source packages' commands wrote no build/dist/$file"
	done
	cmp -s "build/dist/$tempgrid_tarball.tar.gz" "build/dist/${tempgrid_name}_$tempgrid_version.orig.tar.gz" ||
	    bad "the Debian source package holds another tarball than dist's"
	run_marked debian-build "$tmp/debian-build.log"
	compgen -G "build/dist/${tempgrid_name}_$tempgrid_version-1_*.deb" >/dev/null ||
	    bad "the Debian source package's build made no package: $(ls build/dist)"
	# The RPM and its debug packages, with rpm's own words of an error
	# nowhere, which it may say where it makes them all the same: in the
	# user's locale here, and in C's below, which a translation of rpm's
	# (rpm-i18n) cannot hide.
	run_marked rpm-rebuild "$tmp/rebuild.log"
	local made
	for file in "" -debuginfo -debugsource; do
		compgen -G "$tmp/home/rpmbuild/RPMS/*/$tempgrid_name$file-$rpm_version-1.*.rpm" >/dev/null ||
		    bad "rpmbuild --rebuild of the RPM source package made no $tempgrid_name$file package: $(ls -R "$tmp/home/rpmbuild/RPMS")"
	done
	! grep '^error: ' "$tmp/rebuild.log" >"$tmp/rebuild.errors" ||
	    bad "rpmbuild --rebuild of the RPM source package reported errors: $(cat "$tmp/rebuild.errors")"
	# Its rpm database is the build's own, where BUILDING.md says.
	{ [ -d "$tmp/home/rpmbuild/rpmdb" ] && [ ! -e "$tmp/home/.rpmdb" ]; } ||
	    bad "rpmbuild --rebuild kept its rpm database elsewhere than in ~/rpmbuild/rpmdb: $(ls -A "$tmp/home" "$tmp/home/rpmbuild")"
	# The probe built, and ctest's summary, which neither tool translates.
	for made in 'probe\.cpp' 'tests passed'; do
		grep -q "$made" "$tmp/rebuild.log" ||
		    bad "rpmbuild --rebuild of the RPM source package shows no '$made' of the tests: $(cat "$tmp/rebuild.log")"
	done
	# Without the check, as BUILDING.md says, the recipe builds no tests,
	# nor runs its %check, which rpmbuild says in the C locale's words.
	"${nobody[@]}" env LC_ALL=C rpmbuild --rebuild --nodeps --load packaging/fedora/macros --without check \
	    "build/dist/$tempgrid_name-$rpm_version-1.src.rpm" >"$tmp/rebuild.log" 2>&1 ||
	    bad "rpmbuild --rebuild --without check failed: $(errors_first "$tmp/rebuild.log")"
	! grep 'Executing(%check)\|probe\.cpp' "$tmp/rebuild.log" >"$tmp/rebuild.checked" ||
	    bad "rpmbuild --rebuild --without check built or ran the tests: $(cat "$tmp/rebuild.checked")"
	! grep '^error: ' "$tmp/rebuild.log" >"$tmp/rebuild.errors" ||
	    bad "rpmbuild --rebuild --without check reported errors: $(cat "$tmp/rebuild.errors")"

	# A cross build, whose programs and packages are for the toolchain's
	# machine.
	run_marked cross-build "$tmp/cross.log"
	local header
	header=$(readelf -h build-arm64/celsgrid/celsgrid 2>&1)
	grep -q 'Machine: *AArch64' <<<"$header" || bad "the cross build made no program for arm64: $header"
	run_marked cross-packages "$tmp/cross.log"
	expect_equal "the architecture of the cross build's Debian package" \
	    "$(dpkg-deb -f build-arm64/"${tempgrid_name}"_*.deb Architecture 2>&1)" arm64
	expect_equal "the architecture of the cross build's RPM" \
	    "$(rpm -qp --qf '%{ARCH}' build-arm64/"$tempgrid_name"-*.rpm 2>&1)" aarch64
}

# pass: every command of the documents, in their order.
pass() {
	# What the build, the tests and the package cases need, which root
	# installs, is then all there.
	expect_installs build-tools
	as_root test-tools -- dpkg-checkbuilddeps packaging/debian/control
	expect_installs package-tools
	run_marked test
	# A Ctrl-C of the tests, as the user runs them.
	expect_interruptible "$clone/" "${nobody[@]}" ctest --test-dir build -j 2

	built
	run_marked manual >"$tmp/manual"
	[[ " $(tail -n 1 "$tmp/manual" | tr -s ' ') " == *" tempgrid $tempgrid_version "* ]] ||
	    bad "the footer of the build's manual page does not name the version $tempgrid_version: $(tail -n 1 "$tmp/manual")"

	# What the install put in place, the removal takes away again, but
	# for the folders that it made, as the README says. The installed
	# tests are the user's to run.
	local installed_tests
	installed_tests=$(marked_command installed-tests) || exit
	as_root install -- "${nobody[@]}" bash -euo pipefail -c "$installed_tests"
	as_root install uninstall -- find /usr/local ! -type d >"$tmp/left"
	[ ! -s "$tmp/left" ] || bad "the removal left: $(cat "$tmp/left")"
	# The same of a user's own prefix, in the user's home.
	run_marked user-install
	[ -x "$tmp/home/.local/bin/celsgrid" ] ||
	    bad "the user's install put no program in ~/.local/bin: $(ls -R "$tmp/home/.local" 2>&1)"
	run_marked user-installed-tests
	run_marked user-uninstall
	find "$tmp/home/.local" ! -type d >"$tmp/left" || harness_failure "find cannot list $tmp/home/.local"
	[ ! -s "$tmp/left" ] || bad "the user's removal left: $(cat "$tmp/left")"

	# The packages, the Debian one of which root installs: the one that
	# cpack just made.
	packaging
	# shellcheck disable=SC2016 # dpkg-query's own field
	as_root deb-install -- dpkg-query -W -f '${Version}\n' "$tempgrid_name" >"$tmp/installed"
	echo "-- dpkg installed $tempgrid_name $(cat "$tmp/installed")"
	expect_equal "the version of the package that the README installs" "$(cat "$tmp/installed")" \
	    "$tempgrid_version"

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

if [ "$mode" = packaging ]; then
	built
	packaging
	[ "$failed" -eq 0 ] || exit 1
	echo "readme: the documents' commands of the packages work as written"
	exit 0
fi

# An empty folder over a folder in the namespace hides what it holds,
# whatever this machine's /usr/local holds.
{ mkdir "$tmp/held" && touch "$tmp/held/file"; } || harness_failure "$tmp/held cannot be made"
isolated "empty:$tmp/held" -- find "$tmp/held" -mindepth 1 >"$tmp/seen" 2>&1 ||
    fail "a namespace with an empty folder over $tmp/held failed: $(cat "$tmp/seen")"
[ ! -s "$tmp/seen" ] || bad "an empty folder over $tmp/held in the namespace hid nothing: $(cat "$tmp/seen")"
# A layer over the folder that holds the scratch folder, as /var over a
# TMPDIR of /var/tmp, leaves the next layer its place, and what is written
# to the scratch folder stays written, whether the folder is named as it
# is, or through a link, as a TMPDIR may be.
# layered HOLDER SCRATCH: a namespace with a layer over HOLDER, then over
# /etc, of which SCRATCH, below HOLDER, is the scratch folder, which it
# writes to.
layered() {
	local tmp=$2
	# shellcheck disable=SC2016 # for the namespace's bash to expand
	isolated "over:$1" over:/etc -- bash -c 'touch "$1/layered"' layered "$tmp"
}
mkdir -p "$tmp/real/scratch/layers" || harness_failure "mkdir $tmp/real/scratch failed"
ln -s real "$tmp/link" || harness_failure "ln -s failed"
for row in "${tmp%/*} $tmp $tmp" "$tmp/link $tmp/link/scratch $tmp/real/scratch"; do
	read -r holder named kept <<<"$row"
	layered "$holder" "$named" >"$tmp/seen" 2>&1 ||
	    bad "a namespace with a layer over $holder, which holds the scratch folder, then over /etc, failed: $(cat "$tmp/seen")"
	[ -e "$kept/layered" ] ||
	    bad "what the namespace wrote to the scratch folder, below a layer over $holder, went with the layer"
done
# Without /proc, which tells whether / is a mount point, a namespace says
# what it needs, as a fault of the harness, and says it in the log
# whatever its caller redirects.
# shellcheck disable=SC2016 # for the bash in the namespace to expand
unshare --mount --propagation private bash -c 'mount -t tmpfs no-proc /proc &&
	label=no-proc && . "$1/checks/lib.sh" && isolated empty:/mnt -- true >/dev/null 2>&1' \
    no-proc "$source_dir" >"$tmp/no-proc.log" 2>&1
status=$?
expect_equal "the status of a namespace where /proc is missing" "$status" 99
grep -qF 'needs /proc' "$tmp/no-proc.log" ||
    bad "a namespace where /proc is missing did not say in the log that it needs /proc: $(cat "$tmp/no-proc.log")"
# The user's commands have a TMPDIR of their own, whatever the caller's;
# and where the user cannot even enter the scratch folder, as below root's
# home, that is said to be a fault of the harness, the TMPDIR's.
{ mkdir -m 755 "$tmp/roots-tmp" && mkdir -m 700 "$tmp/roots-home"; } ||
    harness_failure "mkdir $tmp/roots-tmp failed"
TMPDIR=$tmp/roots-tmp "${nobody[@]}" mktemp >"$tmp/made" 2>&1 ||
    bad "the user's mktemp failed where the caller's TMPDIR is root's alone: $(cat "$tmp/made")"
# shellcheck disable=SC2016 # for the check's bash to expand
TMPDIR=$tmp/roots-home bash -c 'label=unreachable && . "$1/checks/lib.sh" && as_nobody "$tmp"' \
    unreachable "$source_dir" >"$tmp/unreachable.log" 2>&1
status=$?
expect_equal "the status of a check whose user cannot enter its scratch folder" "$status" 99
grep -qF 'give the check a TMPDIR that every user can enter' "$tmp/unreachable.log" ||
    bad "a check whose user cannot enter its scratch folder did not say why: $(cat "$tmp/unreachable.log")"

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
# packages.
echo "-- the README's first steps in a fresh root of unstable, with what it installs alone"
newcomer=$tmp/newcomer
mkdir "$newcomer" || harness_failure "mkdir $newcomer failed"
clone_of "$source_dir" "$newcomer/clone"
build_tools=$(block_installs "build-tools as root") || fail "the README's build-tools install no package"
package_tools=$(block_installs "package-tools as root") || fail "the README's package-tools install no package"
run_text=$(marked_command run) && manual_text=$(marked_command manual) &&
    deb_text=$(marked_command deb) && rpm_text=$(marked_command rpm) || exit
if ! in_debian_root minbase unstable "$newcomer" newcomer-root.sh \
    BUILD_PACKAGES="$(paste -sd ' ' - <<<"$build_tools")" \
    PACKAGE_PACKAGES="$(paste -sd ' ' - <<<"$package_tools")" \
    RUN="$run_text" MANUAL="$manual_text" DEB="$deb_text" RPM="$rpm_text" >"$tmp/newcomer.log" 2>&1; then
	bad "the README's first steps failed in a fresh root, with what it installs alone: $(errors_first "$tmp/newcomer.log")"
else
	tail -n "$(wc -l <tests/celsgrid.out)" "$newcomer/run.out" >"$tmp/newcomer.table" ||
	    harness_failure "tail cannot read $newcomer/run.out"
	cmp -s "$tmp/newcomer.table" tests/celsgrid.out ||
	    bad "the newcomer's build-and-run command printed another table: $(cat "$newcomer/run.out")"
	grep -q '^CELSGRID(1)' "$newcomer/manual.out" ||
	    bad "the newcomer's manual command showed no page: $(cat "$newcomer/manual.out")"
	for file in "tempgrid_*.deb deb" "tempgrid-*.rpm rpm"; do
		read -r pattern name <<<"$file"
		compgen -G "$newcomer/clone/build/$pattern" >/dev/null ||
		    bad "the newcomer's command $name made no package: $(cat "$newcomer/$name.out")"
	done
	# The first steps had the build's packages alone: none that the
	# README installs for the package cases came before it, but with the
	# root.
	if [ ! -s "$newcomer/base.list" ] || [ ! -s "$newcomer/first.list" ]; then
		harness_failure "the newcomer's root listed no packages: $(ls "$newcomer")"
	fi
	for package in $package_tools; do
		! grep -qx -- "$package" "$newcomer/first.list" || grep -qx -- "$package" "$newcomer/base.list" ||
		    bad "the newcomer's first steps had $package, which the README installs for the package cases, so they do not show that the build's packages are enough"
	done
fi

# The commands that tests/README gives, indented, beside the README's own
# test command: each answers, as the user types it.
echo "-- the commands of tests/README"
given=$(grep -E '^    (bash|ctest) ' tests/README) || fail "tests/README gives no command"
while IFS= read -r line; do
	line=${line%%#*}
	printf '$ %s\n' "$line"
	"${nobody[@]}" bash -euo pipefail -c "umask 027 && $line" >"$tmp/said" 2>&1 ||
	    bad "tests/README's command $line failed: $(cat "$tmp/said")"
	[ -s "$tmp/said" ] || bad "tests/README's command $line said nothing"
done <<<"$given"

[ "$failed" -eq 0 ] || exit 1
echo "readme: the documents' commands work as written, twice"
