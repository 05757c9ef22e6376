#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what is shipped, by using it as a user or a distribution would: the
# install, the manual pages, the examples of the documents and the pages,
# and what the texts say of the tables; tests/package-test.sh checks the
# packages themselves. CMake makes one test of each case.
# usage: ship-test.sh CASE BUILD-DIR CONFIG
#        ship-test.sh --list
#        ship-test.sh --writing
#        ship-test.sh --time-limit
# What is shipped is to hold what the documents promise, for the programs
# that have their tables in tests/. Each row that fails is reported, and
# the case fails at its end.
# shellcheck disable=SC2154 # the tempgrid_* variables are facts of the build
set -u
label=ship-test
# shellcheck source=lib.sh
. "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh" || exit 99
# shellcheck source=lib-shipped.sh
. "$tests_dir/lib-shipped.sh" || exit 99
usage="BUILD-DIR CONFIG"
time_limit=900
# The cases that read texts alone.
leaves_build=(table-texts)

# install_tree ROOT: the build installed with the prefix /usr into ROOT.
install_tree() {
	env DESTDIR="$1" "$tempgrid_cmake" --install "$build" --config "$config" \
	    --prefix /usr >"$tmp/install.log" 2>&1 ||
	    fail "the install failed: $(cat "$tmp/install.log")"
}

# ere TEXT: TEXT as an extended regular expression that matches it alone.
ere() {
	sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$1"
}

# section TEXT TITLE: the lines of a rendered page's section TITLE.
section() {
	awk -v title="$2" '$0 == title { inside = 1; next } /^[A-Z]/ { inside = 0 } inside' <<<"$1"
}

# statuses TEXT: the exit statuses that TEXT names, in order, one a line.
statuses() {
	grep -oE '(exits( with status)?|, and) [0-9]+\b' <<<"$1" | grep -oE '[0-9]+$' | sort -un
}

# installed_pages: the build installed into $tmp/root, and each program's
# page there, share/man/man1/NAME.1.gz, as its source in $tmp/NAME.1 and
# as man -l renders it in $tmp/NAME.rendered; a program without its page
# fails a row. Then pages names the programs whose page is there.
installed_pages() {
	need man gzip
	install_tree "$tmp/root"
	local prog page
	for prog in $(programs); do
		page=$tmp/root/usr/share/man/man1/$prog.1.gz
		[ -f "$page" ] || bad "$prog has no page share/man/man1/$prog.1.gz" || continue
		gunzip -c "$page" >"$tmp/$prog.1"
		man -l "$page" >"$tmp/$prog.rendered" 2>&1
	done
}
pages() {
	local prog
	for prog in $(programs); do
		[ ! -f "$tmp/$prog.rendered" ] || echo "$prog"
	done
}

# Each page renders with man -l, titled and named for its program in
# section 1, and with every section.
case_manual_titles() {
	installed_pages
	local prog rendered title
	for prog in $(pages); do
		rendered=$(cat "$tmp/$prog.rendered")
		[[ $(head -n 1 <<<"$rendered") == "${prog^^}(1) "* ]] ||
		    bad "$prog.1 is not titled ${prog^^}(1): $(head -n 1 <<<"$rendered")"
		grep -A 1 '^NAME$' <<<"$rendered" | grep -q "^ *$prog -" ||
		    bad "$prog.1 does not name $prog: $(grep -A 1 '^NAME$' <<<"$rendered")"
		for title in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES DIAGNOSTICS "SEE ALSO"; do
			grep -q "^$title\$" <<<"$rendered" || bad "$prog.1 renders without $title"
		done
	done
}

# The footer of each page names the version whole and the page's date,
# wherever the formatter sets them: groff 1.22 ends the footer with the
# version, 1.23 with the page's title.
case_manual_footer() {
	installed_pages
	local prog footer date
	for prog in $(pages); do
		footer=" $(tail -n 1 "$tmp/$prog.rendered" | tr -s ' ') "
		[[ $footer == *" tempgrid $tempgrid_version "* ]] ||
		    bad "$prog.1: the footer does not name the version $tempgrid_version:$footer"
		date=$(sed -n 's/^\.Dd //p' "$tmp/$prog.1")
		[[ -n $date && $footer == *" $date "* ]] ||
		    bad "$prog.1: the footer does not give the page's date, '$date':$footer"
	done
}

# What each page says that a run shows, its rows and lines, is what the
# program's table, tests/NAME.out, holds.
case_manual_counts() {
	installed_pages
	local prog rows want
	for prog in $(pages); do
		rows=$(($(wc -l <"$tests_dir/$prog.out") - 2))
		want="each of the $rows lines after them .* The whole table is $((rows + 2)) lines"
		section "$(cat "$tmp/$prog.rendered")" DESCRIPTION | unfolded | grep -qE "$want" ||
		    bad "$prog.1 does not say that the table has $rows rows after its titles, $((rows + 2)) lines in all: $(section "$(cat "$tmp/$prog.rendered")" DESCRIPTION)"
	done
}

# Each page shows the diagnostic that its program gives on a full device.
case_manual_diagnostics() {
	installed_pages
	need_runnable
	local prog
	for prog in $(pages); do
		run "${tempgrid_emulator[@]}" "$tmp/root/usr/bin/$prog" >/dev/full
		section "$(cat "$tmp/$prog.rendered")" DIAGNOSTICS | grep -qxE " *$(ere "$(cat "$err")")" ||
		    bad "$prog.1 does not show the diagnostic of a full device, '$(cat "$err")': $(section "$(cat "$tmp/$prog.rendered")" DIAGNOSTICS)"
	done
}

# Each page gives the exit statuses that the README gives.
case_manual_exit_status() {
	installed_pages
	local prog readme
	# The README's paragraph on what a program exits with.
	readme=$(awk '/^A program exits / { inside = 1 } inside && !NF { exit } inside' \
	    "$source_dir/README.md" | tr '\n' ' ')
	[ "$(statuses "$readme" | tr '\n' ' ')" = "0 1 " ] ||
	    harness_failure "the README does not give the exit statuses 0 and 1"
	for prog in $(pages); do
		expect_equal "the exit statuses that $prog.1 gives" \
		    "$(statuses "$(section "$(cat "$tmp/$prog.rendered")" "EXIT STATUS" | unfolded)" | tr '\n' ' ')" \
		    "$(statuses "$readme" | tr '\n' ' ')"
	done
}

# Each page refers to the other programs, in the section that they are
# installed in, as the reader sees the reference.
case_manual_see_also() {
	installed_pages
	local prog other see_also
	for prog in $(pages); do
		see_also=" $(section "$(sed '$d' "$tmp/$prog.rendered")" "SEE ALSO" | unfolded) "
		for other in $(programs); do
			[ "$other" != "$prog" ] || continue
			[[ $see_also =~ [^[:alnum:]_-]$other\(1\) ]] ||
			    bad "$prog.1 does not refer to $other(1) in its SEE ALSO:$see_also"
			[[ ! $see_also =~ [^[:alnum:]_-]$other\([^1] ]] ||
			    bad "$prog.1 refers to $other in a section that it is not installed in:$see_also"
		done
	done
}

# The pages lint with no warning from mandoc. mandoc is silent on a page
# that lints clean, and so where it did not read it: beside the pages, it
# must find the fault of one made to have it.
case_manual_lint() {
	need mandoc
	installed_pages
	local prog sources=() lint
	cat >"$tmp/faulty.1" <<-EOF
		.Dd December 22, 2026
		.Dt FAULTY 1
		.Os
		.Sh NAME
		.Nm faulty
		.Nd a page with a fault
		.Sh DESCRIPTION
		.Sh DESCRIPTION
	EOF
	for prog in $(pages); do
		sources+=("$tmp/$prog.1")
	done
	lint=$(mandoc -Tlint -W warning "$tmp/faulty.1" "${sources[@]}" 2>&1)
	grep -q 'faulty\.1:.*WARNING: duplicate section title' <<<"$lint" ||
	    harness_failure "mandoc -Tlint missed the fault of a faulty page, so its silence proves nothing: $lint"
	lint=$(grep -v 'faulty\.1:' <<<"$lint")
	[ -z "$lint" ] || bad "the pages do not lint clean: $lint"
}

# table_facts PROG: what PROG's table, tests/PROG.out, holds, as the texts
# state it: "range LOWER UPPER", "step STEP", "rows ROWS" and "lines
# LINES", one a line: the first value of its first and last rows, the
# difference of its first two, the rows below its two lines of titles,
# and its lines in all.
table_facts() {
	awk 'NR == 3 { lower = $1 } NR == 4 { second = $1 } END {
		print "range", lower, $1; print "step", second - lower
		print "rows", NR - 2; print "lines", NR }' "$tests_dir/$1.out"
}

# table_claims TEXT [OWNER]: what the text of the file TEXT, a page, a
# source, a document or a recipe, states of a table: the lines of
# table_facts, each after the program whose table it is and the words
# that state it. Each paragraph is read as one line; a claim belongs to the
# program named last before it in its paragraph, or to OWNER, the program
# of a page or a source, before any is named. A page's .Nm names its
# program, and its other requests are read as their words.
table_claims() {
	local owner=${2-} names
	names=$(programs | paste -sd '|' -)
	sed -e "s/^\\.Nm\$/$owner/" -e 's/^\.\(Pp\|Sh\|Ss\)\b.*//' -e 's/^\.[A-Z][a-z] *//' \
	    -e 's/\\-/-/g' -e 's/`//g' "$1" |
	    awk -v RS= -v owner="$owner" -v names="^($names)\$" '
	function claim(kind, words, value) {
		if (prog != "") print prog, kind, value, "(" words ")"
	}
	{
		gsub(/[[:space:]]+/, " ")
		prog = owner
		n = split($0, word, " ")
		for (i = 1; i <= n; i++) {
			bare = word[i]
			gsub(/[^a-z0-9-]/, "", bare)
			if (bare ~ names) prog = bare
			if (word[i + 1] == "to" && word[i] ~ /^-?[0-9]+$/ && word[i + 2] ~ /^-?[0-9]+[,.;)]*$/) {
				upper = word[i + 2]; gsub(/[,.;)]/, "", upper)
				claim("range", word[i] " to " upper, word[i] " " upper)
			}
			if (word[i] == "steps" && word[i + 1] == "of" && word[i + 2] ~ /^[0-9]+/)
				claim("step", "steps of " (word[i + 2] + 0), word[i + 2] + 0)
			if (word[i] ~ /^[0-9]+$/ && word[i + 1] ~ /^rows/)
				claim("rows", word[i] " rows", word[i])
			if (word[i] ~ /^[0-9]+$/ && word[i + 1] ~ /^lines/)
				if (word[i + 2] == "after")
					claim("rows", word[i] " lines after them", word[i])
				else
					claim("lines", word[i] " lines", word[i])
		}
	}'
}

# The texts that state what a table holds, its range, its step, its rows
# and its lines, state what tests/NAME.out holds: the README, each
# program's page and source, and the packages' description, the Debian
# recipe's, which the others take. Each of them is to state at least the
# range of each program that it tells of.
case_table_texts() {
	local prog text owner claim kind value words want want_words lower upper
	local texts=(README.md packaging/debian/control)
	for prog in $(programs); do
		texts+=("$prog/$prog.1:$prog" "$prog/$prog.cpp:$prog")
	done
	for text in "${texts[@]}"; do
		owner=
		[[ $text != *:* ]] || owner=${text#*:} text=${text%%:*}
		[ -f "$source_dir/$text" ] || harness_failure "no text $text to read"
		table_claims "$source_dir/$text" "$owner" >"$tmp/claims"
		for prog in $(programs); do
			[ -z "$owner" ] || [ "$prog" = "$owner" ] || continue
			grep -q "^$prog range " "$tmp/claims" ||
			    bad "$text states no range of $prog's table, LOWER to UPPER, beside its name"
		done
		while read -r prog kind claim; do
			value=${claim%% (*} words=${claim#* (}
			want=$(table_facts "$prog" | sed -n "s/^$kind //p")
			case $kind in
			range) read -r lower upper <<<"$want" && want_words="$lower to $upper" ;;
			step) want_words="steps of $want" ;;
			*) want_words="$want $kind" ;;
			esac
			[ "$value" = "$want" ] ||
			    bad "$text says that $prog's table has ${words%)}, where tests/$prog.out has $want_words"
		done <"$tmp/claims"
	done
}

# The examples that the documents and the pages show, a command after "$ "
# and the lines that it prints, which are what the command prints where
# each program prints its table, tests/NAME.out. Where the README shows a
# program's diagnostic, it is the program's.
case_examples() {
	need man gzip
	need_runnable
	install_tree "$tmp/root"
	local prog document shown=0
	mkdir "$tmp/tables"
	for prog in $(programs); do
		printf '#!/bin/sh\nexec cat %q\n' "$tests_dir/$prog.out" >"$tmp/tables/$prog"
		chmod +x "$tmp/tables/$prog"
		gunzip -c "$tmp/root/usr/share/man/man1/$prog.1.gz" >"$tmp/$prog.page" ||
		    fail "gunzip cannot read the installed page of $prog"
		roff_examples <"$tmp/$prog.page" >"$tmp/$prog.examples"
		examples "$prog.1" <"$tmp/$prog.examples"
	done
	for document in "${documents[@]}"; do
		code_lines <"$source_dir/$document" >"$tmp/$document.examples"
		examples "$document" <"$tmp/$document.examples"
	done
	[ "$shown" -gt 0 ] || harness_failure "no example found that shows what it prints"
	for prog in $(programs); do
		grep -qw -- "$prog" "$source_dir/README.md" || bad "README.md does not name $prog"
	done
	for prog in $(programs); do
		grep -q "\`$prog: write error: " "$source_dir/README.md" || continue
		run "${tempgrid_emulator[@]}" "$tmp/root/usr/bin/$prog" >/dev/full
		grep -qF "\`$(cat "$err")\`" "$source_dir/README.md" ||
		    bad "README.md shows another diagnostic than $prog's on a full device, '$(cat "$err")'"
	done
}

# roff_examples: the lines of the page's literal displays, as they read.
roff_examples() {
	sed -n '/^\.Bd -literal/,/^\.Ed/{/^\./d;p}' |
	    sed 's/\\-/-/g; s/\\&//g; s/\\e/\\/g'
}

# examples WHERE: each command shown in the lines read, after "$ ", that is
# followed by what it prints, up to the next command or an empty line,
# prints that, but for blanks at the ends of lines, which a page cannot
# show.
examples() {
	local where=$1 line command='' shown_lines=()
	while IFS= read -r line || [ -n "$command" ]; do
		if [[ -n $command && ( -z $line || $line == '$ '* ) ]]; then
			[ ${#shown_lines[@]} -eq 0 ] || example "$where" "$command" "${shown_lines[@]}"
			command=
		fi
		if [[ $line == '$ '* ]]; then
			command=${line#\$ } shown_lines=()
		elif [ -n "$command" ]; then
			shown_lines+=("$line")
		fi
	done
}

# example WHERE COMMAND LINE...: COMMAND, run where each program prints its
# table, prints the LINEs.
example() {
	local where=$1 command=$2 printed
	shift 2
	shown=$((shown + 1))
	printed=$(cd "$tmp" && env LC_ALL=C PATH="$tmp/tables:$PATH" bash -c "$command" 2>&1 |
	    sed 's/[[:space:]]*$//')
	expect_equal "$where: what \$ $command prints" "$printed" \
	    "$(printf '%s\n' "$@" | sed 's/[[:space:]]*$//')"
}

# An install into a DESTDIR holds bin/NAME, mode 0755, and
# share/man/man1/NAME.1.gz, mode 0644, for each program and nothing else,
# and its programs print their tables. Made under umask 077, as root's may
# be, its folders are still 0755, for every user to find the programs and
# pages in them.
case_install() {
	(umask 077 && install_tree "$tmp/root")
	expect_files "the install" - "$(cd "$tmp/root" && find . ! -type d -printf '%M %P\n')"
	expect_modes "the install under umask 077" "$(cd "$tmp/root" && find . -mindepth 1 -printf '%M %P\n')"
	expect_programs "$tmp/root"
}

setup() {
	case_name=$1 build=$2 config=$3
	label="ship $case_name"
	facts "$build"
}

run_cases "$@"
