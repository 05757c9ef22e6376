# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# The library of what is shipped, for the cases of the install and of the
# packages and for the checks of the distributions' builds: what an install
# or a package is to hold, and its modes; its programs; unpacking a package
# and reading its description; and the distributions' checkers of packages,
# lintian and rpmlint, and their verdicts. A checker is silent on a package
# that it finds clean, and so where it did not read it: each verdict also
# needs the checker's proof that it read each package. Sourced after
# tests/lib.sh.
# shellcheck disable=SC2154 # tests/lib.sh sets tmp, and facts the tempgrid_* ones

# expect_describes WHAT TEXT: the description TEXT names each program.
expect_describes() {
	local prog
	for prog in $(programs); do
		grep -qw -- "$prog" <<<"$2" || bad "$1 does not name $prog: $2"
	done
}

# unpack PACKAGE ROOT: the files of the Debian package or RPM PACKAGE
# under ROOT, as if installed there.
unpack() {
	mkdir -p "$2" || harness_failure "mkdir $2 failed"
	case $1 in
	*.deb) dpkg-deb -x "$1" "$2" ;;
	*.rpm) rpm2cpio "$1" >"$tmp/unpacked.cpio" && (cd "$2" && cpio -idm --quiet <"$tmp/unpacked.cpio") ;;
	*) harness_failure "no way to unpack $1" ;;
	esac || fail "could not unpack $1"
}

# promised_files [deb|rpm]: the files that an install puts under the prefix
# /usr, as the README promises them, a mode and a path a line: each program
# in bin/, its manual page in share/man/man1/, and nothing else; and what
# the Debian package or the RPM adds.
promised_files() {
	local prog
	for prog in $(programs); do
		echo "-rwxr-xr-x usr/bin/$prog"
		echo "-rw-r--r-- usr/share/man/man1/$prog.1.gz"
	done
	case ${1-} in
	deb)
		echo "-rw-r--r-- usr/share/doc/$tempgrid_name/copyright"
		echo "-rw-r--r-- usr/share/doc/$tempgrid_name/changelog.gz"
		;;
	rpm) echo "-rw-r--r-- usr/share/licenses/$tempgrid_name/LICENSE" ;;
	esac
}

# expect_files WHAT KIND LISTING: LISTING, a mode and a path under / a line
# of every file but the folders that WHAT holds, is what promised_files
# KIND promises.
expect_files() {
	local want seen
	want=$(promised_files "$2" | sort -k 2)
	seen=$(sed 's| \./| |; s| /| |' <<<"$3" | sort -k 2)
	[ "$seen" = "$want" ] || bad "$1 holds other files than promised (< promised, > held):
$(diff <(echo "$want") <(echo "$seen"))"
}

# expect_programs ROOT: the programs under ROOT/usr/bin print their tables
# and, as Debian's policy and Fedora's ask, search no folder of their own
# for libraries.
expect_programs() {
	local prog
	need_runnable
	for prog in $(programs); do
		prog=$1/usr/bin/$prog
		[ -f "$prog" ] || continue
		run "${tempgrid_emulator[@]}" "$prog" >"$out"
		expect_table "$prog" "$tests_dir/${prog##*/}.out"
		expect_no_search_path "$prog"
	done
}

# expect_modes WHAT LISTING: in LISTING, of an install's or a package's
# contents, mode and path a line, every folder is 0755 and every file 0644
# or 0755, whatever the umask that built it.
expect_modes() {
	local odd
	odd=$(grep -vE '^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) ' <<<"$2")
	[ -z "$odd" ] || bad "$1 holds files of other modes:
$odd"
}

# lintian at its most thorough, with the classification tags that show what
# it read.
lintian_options=(-L '>=classification' --pedantic --display-info --display-experimental)

# run_lintian NAME=VERSION... -- FILE...: lintian, with lintian_options,
# on the FILEs (packages or .changes), which are to hold the packages NAME
# (such as "tempgrid source") of VERSION. What it reports is in
# $tmp/lintian.log, and its tags, but for those of its classification, in
# $tmp/lintian.tags, for expect_lintian_tag and expect_lintian_clean.
# Its classification of each package's Version field shows that it read
# the package.
run_lintian() {
	local proofs=() status
	while [ $# -gt 0 ] && [ "$1" != -- ]; do
		proofs+=("$1")
		shift
	done
	shift
	# lintian writes a warning of its own about root to stderr.
	status=0
	lintian "${lintian_options[@]}" "$@" >"$tmp/lintian.log" 2>"$tmp/lintian.err" || status=$?
	judge_lintian "$status" "${proofs[@]}"
}

# judge_lintian STATUS NAME=VERSION...: the report of a lintian run with
# lintian_options, in $tmp/lintian.log and $tmp/lintian.err, that
# exited with STATUS, as run_lintian judges it. lintian exits with 1 where
# it finds an error, and with more where it failed.
judge_lintian() {
	local status=$1 proof
	shift
	[ "$status" -le 1 ] ||
	    harness_failure "lintian failed with status $status: $(cat "$tmp/lintian.log" "$tmp/lintian.err")"
	for proof; do
		grep -qxF "C: ${proof%%=*}: trimmed-field Version ${proof#*=}" "$tmp/lintian.log" ||
		    bad "lintian did not report reading the Version ${proof#*=} of ${proof%%=*}: $(cat "$tmp/lintian.log" "$tmp/lintian.err")"
	done
	grep -v '^C: ' "$tmp/lintian.log" >"$tmp/lintian.tags" || true
}

# expect_lintian_tag TAG WHY: lintian gave TAG, as it must for WHY; it is
# then no fault of the package's.
expect_lintian_tag() {
	grep -q ": $1\\( \\|$\\)" "$tmp/lintian.tags" ||
	    bad "lintian did not give $1, as it must for $2: $(cat "$tmp/lintian.log")"
	allow_lintian_tags "$1"
}

# allow_lintian_tags TAG...: the TAGs are no faults of the package's.
allow_lintian_tags() {
	local tag
	for tag; do
		sed -i "/: $tag\\( \\|$\\)/d" "$tmp/lintian.tags"
	done
}

# expect_lintian_clean: lintian gave no tag but those allowed, each tag a
# failing row.
expect_lintian_clean() {
	local tag
	while IFS= read -r tag; do
		bad "lintian: $tag"
	done <"$tmp/lintian.tags"
}

# expect_rpmlint_clean SETTINGS FILE...: rpmlint, with the SETTINGS (a file
# or a folder of them), finds no error and no warning in the packages
# FILE..., whose count it gives. Beside them it checks a package made to
# draw an error and a warning, which it must give through the same
# settings: a filter that hid them all would hide the packages' too; and,
# in a run of its own, the control's source package, whose recipe draws a
# warning of its own, where a run that gave none would not have read a
# source package's recipe. rpmlint takes the recipes of two source
# packages of one run for one package's (multiple-specfiles).
expect_rpmlint_clean() {
	local settings=$1 line
	shift
	need rpmbuild
	mkdir -p "$tmp/lint-control"
	cat >"$tmp/lint-control/lint-control.spec" <<-'EOF'
		Name: lint-control
		Version: 1
		Release: 1
		Summary: A package made to draw an error and a warning
		License: MIT
		BuildArch: noarch
		%description
		A package made to draw an error and a warning, and its recipe one.
		%install
		mkdir -p %{buildroot}/usr/share/lint-control
		echo control >%{buildroot}/usr/share/lint-control/file
		%files
		/usr/share/lint-control
	EOF
	rpmbuild -ba --quiet --define "_topdir $tmp/lint-control" --define "_dbpath $tmp/rpmdb" \
	    "$tmp/lint-control/lint-control.spec" >"$tmp/lint-control.log" 2>&1 ||
	    harness_failure "rpmbuild did not make the control packages: $(cat "$tmp/lint-control.log")"
	# rpmlint exits with 64 where it finds an error, which the log says.
	rpmlint -c "$settings" "$tmp"/lint-control/SRPMS/lint-control-*.src.rpm \
	    >"$tmp/rpmlint-recipe.log" 2>&1 || true
	grep -qF "lint-control.spec: W: " "$tmp/rpmlint-recipe.log" ||
	    bad "rpmlint gave the control's recipe no W, so it does not read a source package's recipe: $(cat "$tmp/rpmlint-recipe.log")"
	rpmlint -c "$settings" "$@" "$tmp"/lint-control/RPMS/noarch/lint-control-*.rpm \
	    >"$tmp/rpmlint.log" 2>&1 || true
	grep -q "^ *$(($# + 1)) packages and 0 specfiles checked;" "$tmp/rpmlint.log" ||
	    bad "rpmlint did not report checking the $# packages and the control: $(cat "$tmp/rpmlint.log")"
	for line in E W; do
		grep -q "^lint-control[^:]*: $line: " "$tmp/rpmlint.log" ||
		    bad "rpmlint gave the control package no $line, so its silence proves nothing: $(cat "$tmp/rpmlint.log")"
	done
	for line in "${rpmlint_expected[@]}"; do
		grep -q "^[^ ]*: $line\( \|$\)" "$tmp/rpmlint.log" ||
		    bad "rpmlint did not give $line, as it must for what the packager turned off: $(cat "$tmp/rpmlint.log")"
	done
	grep -E '^[^ ]+: [EW]: ' "$tmp/rpmlint.log" | grep -v '^lint-control' >"$tmp/rpmlint.rows"
	for line in "${rpmlint_expected[@]}" "${rpmlint_allowed[@]}"; do
		sed -i "/^[^ ]*: $line\( \|$\)/d" "$tmp/rpmlint.rows"
	done
	while IFS= read -r line; do
		bad "rpmlint: $line"
	done <"$tmp/rpmlint.rows"
}

# fedora_rpmlint: a folder of rpmlint's settings for the packages of the
# Fedora recipe, the project's and the recipe's, all of which rpmlint reads,
# for expect_rpmlint_clean.
fedora_rpmlint() {
	local folder=$tmp/rpmlint-fedora
	if ! { mkdir -p "$folder" && cp "$source_dir/packaging/rpmlint.toml" "$folder/project.toml" &&
	    cp "$source_dir/packaging/fedora/rpmlint.toml" "$folder/recipe.toml"; }; then
		harness_failure "the settings of rpmlint could not be copied to $folder"
	fi
	echo "$folder"
}

# rpmlint_expected, rpmlint_allowed: the reports, such as
# "E: executable-stack", that expect_rpmlint_clean requires, where the
# packager turned a protection off, or allows, where the build leaves the
# protection to the compiler.
rpmlint_expected=() rpmlint_allowed=()
