# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# The shell library of the checks over the whole tree, which CI runs:
# builds and their test suites, mount namespaces, running as another user,
# and what dist must refuse. It builds on the library of the test cases,
# whose ways of failing, scratch folder and tools it shares, and on their
# checkers of packages. The sourcing script sets $label.

# shellcheck source=../tests/lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/../tests/lib.sh" || exit 99
# shellcheck source=../tests/lib-shipped.sh
. "$tests_dir/lib-shipped.sh" || exit 99

# The checkout that a check runs from is left as the check found it: no
# file of it changes or goes, nor its owner or mode, whatever the check
# builds in its build*/ folders, which git ignores, or does with clones of
# it. checkout_state lists each file and folder there but those, with its
# type, owner, group and mode, and a file's size and time; git's index
# with its owner alone, as git writes it anew, under the umask of the
# moment, when it refreshes it on reading the tree. Each entry that
# changed or went fails the check when it ends, and is named. That holds
# whole in the clone that .ci/run made for the run alone (TEMPGRID_CLONE),
# which no one else touches; in a checkout where its developer may commit,
# edit or collect garbage meanwhile, only the owners and modes of the
# entries that are still there are compared, which only another user's
# doing changes.
checkout_whole=
[ "${TEMPGRID_CLONE-}" != "$(cd "$source_dir" && pwd -P)" ] || checkout_whole=1
checkout_state() {
	local file_state='%m'
	[ -z "$checkout_whole" ] || file_state='%m %s %T@'
	(cd "$source_dir" && find . -path './build*' -prune -o \
	    -path ./.git/index -printf '%P\t%y %u:%g\n' -o \
	    -type d -printf '%P\t%y %u:%g %m\n' -o \
	    -printf "%P\\t%y %u:%g $file_state\\n") | LC_ALL=C sort
}
checkout_state >"$tmp/checkout.before" || harness_failure "the checkout $source_dir cannot be listed"
expect_checkout_as_found() {
	local changed
	checkout_state >"$tmp/checkout.after" || harness_failure "the checkout $source_dir cannot be listed"
	changed=$(LC_ALL=C comm -23 "$tmp/checkout.before" "$tmp/checkout.after" |
	    awk -F '\t' -v whole="$checkout_whole" '
		NR == FNR { now[$1] = $2; next }
		$1 in now || whole {
			print "    " ($1 == "" ? "." : $1) ": was " $2 ", now " ($1 in now ? now[$1] : "gone")
		}' "$tmp/checkout.after" -)
	[ -z "$changed" ] || bad "the check changed the checkout that it runs from, $source_dir:
$changed"
}
# A check that reported a failing row fails, whatever status it ends with.
trap 'status=$?; expect_checkout_as_found || status=1
	[ "$failed" -eq 0 ] || [ "$status" -ne 0 ] || status=1
	remove_scratch; exit "$status"' EXIT

# The tools that a check runs keep what they keep of their own, such as
# rpm's database and rpmlint's dictionaries, in a home of the check's own,
# not in the home of whoever runs it, as a case does.
mkdir "$tmp/check-home" || harness_failure "mkdir $tmp/check-home failed"
export HOME=$tmp/check-home
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME

# clone_of SOURCE CLONE [OPTION...]: CLONE, a clone of the checkout SOURCE,
# that shares no file with it, as a local clone would by hard links: what
# is done to the clone, handed to another user, made writable or removed,
# is not done to SOURCE.
clone_of() {
	git clone -q --no-hardlinks "${@:3}" "$1" "$2" || harness_failure "git clone of $1 failed"
}

# shellcheck source=../packaging/source-date.sh
. "$source_dir/packaging/source-date.sh" || exit 99

# require_root WHY: the check runs as root, which it needs for WHY.
require_root() {
	[ "$(id -u)" -eq 0 ] || fail "run it as root, which it needs $*"
}

# isolated MOUNT... -- COMMAND...: runs COMMAND, as root, in a mount
# namespace of its own, where each MOUNT is made, in their order, and seen
# by nothing else on the machine (checks/helpers/isolated.sh): an empty
# folder over DIR (empty:DIR), ROOT/usr over /usr (usr:ROOT), or a layer
# of its own over DIR, which takes what is written there (over:DIR). The
# scratch folder stays the machine's own in the namespace. A namespace's
# mounts are its own only where / is a mount point, which a plain chroot's
# is not, and which only /proc tells: that is the machine's to give, a
# fault of the harness.
isolated() {
	[ -r /proc/self/mountinfo ] ||
	    harness_failure "a mount namespace of its own needs /proc, to tell whether / is a mount point, and /proc is not mounted here: mount it (mount -t proc proc /proc)"
	mountpoint -q / ||
	    harness_failure "a mount namespace of its own needs / to be a mount point, which it is not here (a plain chroot): bind-mount the root's folder onto itself before entering it, or enter it with unshare, systemd-nspawn or a container"
	mkdir -p "$tmp/layers" || harness_failure "mkdir $tmp/layers failed"
	unshare --mount --propagation private \
	    bash "$source_dir/checks/helpers/isolated.sh" "$tmp" "$@"
}

# debian_archive: the Debian archive that the machine's own apt sources
# name, which may be a mirror or a proxy of its own.
# shellcheck disable=SC2016 # apt's own $(FIELD)
debian_archive() {
	local archive
	archive=$(apt-get indextargets --format '$(REPO_URI)' 'Identifier: Packages' \
	    'Origin: Debian' 'Label: Debian' 'Component: main' | sort -u | head -n 1)
	[ -n "$archive" ] ||
	    fail "the apt sources of this machine name no Debian archive whose lists apt has: add one, and run apt-get update"
	echo "$archive"
}

# in_debian_root VARIANT SUITE FOLDER SCRIPT NAME=VALUE...: a fresh root of
# the Debian SUITE, of mmdebstrap's VARIANT and the packages that the
# checks/helpers/ SCRIPT names in its line "# root: PACKAGE...", as what it
# runs of its own, from the archive that this machine's apt sources name,
# into whose /build goes what FOLDER holds and then SCRIPT, which root runs
# there with each variable NAME of its VALUE; what /build then holds comes
# back to FOLDER. The root is entered as a mount point, with its /proc, so
# that what runs there may make mount namespaces of its own (isolated).
# The archive may be a snapshot, whose Release files are past the dates
# that they give for their validity.
in_debian_root() {
	local variant=$1 suite=$2 dir=$3 script=$4 variable packages archive sources
	shift 4
	archive=$(debian_archive) || exit
	packages=$(sed -n 's/^# root: //p' "$source_dir/checks/helpers/$script")
	{ [ -n "$packages" ] && [ "$(wc -l <<<"$packages")" -eq 1 ]; } ||
	    harness_failure "checks/helpers/$script names the packages of its root in no line, or in more than one, "# root: PACKAGE...": $packages"
	cp "$source_dir/checks/helpers/$script" "$dir/" || harness_failure "cp of $script to $dir failed"
	for variable; do
		printf 'export %s=%q\n' "${variable%%=*}" "${variable#*=}"
	done >"$dir/$script.env" || harness_failure "$dir/$script.env cannot be written"
	{ sources=$(mktemp "$tmp/sources.XXXXXX") && printf 'deb %s %s main\n' "$archive" "$suite" >"$sources"; } ||
	    harness_failure "the sources of the root cannot be written in $tmp"
	# shellcheck disable=SC2016 # for mmdebstrap's hooks to expand
	mmdebstrap --variant="$variant" --include="${packages// /,}" --mode=root \
	    --aptopt='Acquire::Check-Valid-Until "false"' \
	    --customize-hook='mkdir "$1/build"' \
	    --customize-hook="sync-in $(printf %q "$dir") /build" \
	    --customize-hook="unshare --mount --propagation private sh -c 'mount --rbind \"\$1\" \"\$1\" &&
		exec chroot \"\$1\" bash -c \". /build/\$2.env && exec bash /build/\$2\"' enter \"\$1\" $script" \
	    --customize-hook="sync-out /build $(printf %q "$dir")" \
	    "$suite" /dev/null "$sources"
}

# as_nobody HOME: $nobody becomes the words that run a command as the user
# nobody, of no group but its own, with HOME as its home, a TMPDIR of its
# own in the scratch folder, and the rest of the environment as it is, as
# a build root runs a build; none where the check is run by another user
# than root, who runs it then. What nobody uses is to be in a folder of its
# own in the scratch folder, which nobody can then enter, where the folders
# above it let every user through: where they do not, as in root's home,
# that is the caller's TMPDIR to change.
# shellcheck disable=SC2034 # for the caller
as_nobody() {
	nobody=()
	[ "$(id -u)" -eq 0 ] || return 0
	chmod 755 "$tmp" || harness_failure "chmod of $tmp failed"
	{ mkdir -p "$tmp/nobody-tmp" && chown nobody: "$tmp/nobody-tmp"; } ||
	    harness_failure "$tmp/nobody-tmp cannot be made nobody's"
	nobody=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups
	    env HOME="$1" TMPDIR="$tmp/nobody-tmp" USER=nobody LOGNAME=nobody)
	"${nobody[@]}" test -w "$tmp/nobody-tmp" ||
	    harness_failure "nobody cannot enter the scratch folder $tmp, below a folder that only its owner may enter: give the check a TMPDIR that every user can enter, such as /tmp"
}

# quietly COMMAND...: runs it, and shows all that it printed if it fails,
# its errors first.
quietly() {
	"$@" >"$tmp/quietly.log" 2>&1 ||
	    fail "failed: $*
$(errors_first "$tmp/quietly.log")"
}

# fresh_build SOURCE DIR CMAKE-ARGUMENT...: DIR configured anew from the
# tree SOURCE, with CXXFLAGS and LDFLAGS from the environment as CMake takes
# them, and built.
fresh_build() {
	local source=$1 dir=$2
	shift 2
	echo "-- $dir: ${CXXFLAGS:+CXXFLAGS=$CXXFLAGS }${LDFLAGS:+LDFLAGS=$LDFLAGS }$*"
	rm -rf "$dir"
	quietly cmake -S "$source" -B "$dir" "$@"
	quietly cmake --build "$dir"
}

# suite DIR [CTEST-ARGUMENT...]: DIR's whole test suite passes; its summary
# is shown, and all it printed when a case fails.
suite() {
	local dir=$1 log=$tmp/suite.log
	shift
	ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "$@" >"$log" 2>&1 ||
	    fail "the test suite of $dir failed:
$(cat "$log")"
	sed -n '/tests passed/,$p' "$log"
}

# require_dist_refused BUILD WHY [AS...]: dist, in BUILD, run by the words
# AS (as_nobody's, say) if given, refuses to make a tarball, saying WHY (a
# fixed string), and leaves none.
require_dist_refused() {
	require_refused "$1/dist" "$2" "${@:3}" cmake --build "$1" --target dist
}

# require_stopped [-E] WHAT WHY COMMAND...: COMMAND, which does WHAT,
# stops, saying WHY, a fixed string, or with -E an extended regular
# expression, in its message unfolded, which is then in $tmp/stopped.log.
require_stopped() {
	local match=-F
	[ "$1" != -E ] || { match=-E && shift; }
	local what=$1 why=$2
	shift 2
	! "$@" >"$tmp/stopped.log" 2>&1 ||
	    fail "$what went ahead, where it is to stop: $(cat "$tmp/stopped.log")"
	local said
	said=$(unfolded <"$tmp/stopped.log")
	grep -q "$match" -- "$why" <<<"$said" ||
	    fail "$what stopped without saying that $why: $(cat "$tmp/stopped.log")"
}

# require_refused FOLDER WHY COMMAND...: COMMAND, which makes a tarball in
# FOLDER, refuses to, saying WHY (a fixed string), and leaves none there.
require_refused() {
	local folder=$1 why=$2
	shift 2
	require_stopped "$* (a tarball)" "$why" "$@"
	! compgen -G "$folder/*.tar.gz" >/dev/null || fail "$* left a tarball: $(ls "$folder"/*.tar.gz)"
}

# path_without TOOL...: a folder, new in the scratch folder, of links to
# every program on PATH but the TOOLs, for a PATH that lacks them.
path_without() {
	local folder on_path path tool name
	folder=$(mktemp -d "$tmp/path.XXXXXX") || harness_failure "mktemp failed"
	IFS=: read -ra on_path <<<"$PATH"
	for path in "${on_path[@]}"; do
		for tool in "$path"/*; do
			name=${tool##*/}
			[[ " $* " != *" $name "* && -x $tool && ! -e $folder/$name ]] || continue
			ln -s "$tool" "$folder/$name"
		done
	done
	echo "$folder"
}

# expect_nothing_left WHAT TEXT: no process is left whose command line holds
# TEXT, such as a scratch folder's path, after WHAT, once a busy machine
# has had five seconds to end those that are ending.
expect_nothing_left() {
	local file left _
	for _ in {1..10}; do
		left=
		for file in /proc/[0-9]*/cmdline; do
			! grep -qaF -- "$2" "$file" 2>/dev/null || left+=" ${file//[^0-9]/}"
		done
		[ -n "$left" ] || return 0
		sleep 0.5
	done
	bad "$1: left the processes$left: $(ps -o pid,args -p "${left# }" 2>&1)"
}

# expect_interruptible TEXT COMMAND...: a SIGINT to the process group of
# COMMAND, such as a ctest, as a Ctrl-C at its terminal sends, ends it and
# every case within seconds, and leaves no process whose command line
# holds TEXT.
expect_interruptible() {
	local text=$1 pid start status=0
	shift
	start=$SECONDS
	# A command started in the background ignores SIGINT, which a shell
	# cannot then trap; perl gives it back the disposition that it has at
	# a terminal.
	# shellcheck disable=SC2016 # perl's own variables
	setsid perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV or die "exec $ARGV[0]: $!\n"' -- "$@" \
	    >"$tmp/interrupted.log" 2>&1 &
	pid=$!
	sleep 4
	kill -INT -- "-$pid"
	wait "$pid" || status=$?
	[ "$status" -ne 0 ] || bad "$*, sent SIGINT, exited with status 0: $(cat "$tmp/interrupted.log")"
	[ $((SECONDS - start)) -lt 20 ] ||
	    bad "$* took $((SECONDS - start)) seconds to end on SIGINT: $(cat "$tmp/interrupted.log")"
	sleep 1
	expect_nothing_left "a SIGINT to the group of $*" "$text"
}

# built_program BUILD NAME: the program NAME that BUILD made, where its
# table case finds it, which CMake names from its own record of its target.
built_program() {
	local path
	path=$(ctest --test-dir "$1" -N -V -R "^$2\\.table\$" |
	    sed -n 's/.*Test command: .*table-test\.sh" "table" "\([^"]*\)".*/\1/p')
	[ -x "$path" ] || fail "$1 has no program $2 that its tests name: ${path:-none}"
	echo "$path"
}
