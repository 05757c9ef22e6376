# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# The one reader of the documents of the tree: what they mark, their blocks
# of code and the Debian packages that they install, for the cases, the
# checks and CI's list of steps, which sources it alone, before what the
# tests need is installed; so it needs no more than bash, sed, awk, grep
# and tr. Each helper reads the documents of the tree that holds it, and
# prints what it finds, one item a line, nothing where they have none.

# The documents of the tree, from which a reader takes commands and
# examples, relative to its top, $documents_top.
# shellcheck disable=SC2034 # for the sourcing scripts
documents=(README.md BUILDING.md HACKING.md)
documents_top=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd) || exit 99

# command_markers: the name of each block of code that a document marks, a
# line <!-- command: NAME --> above it, in their order.
command_markers() {
	(cd "$documents_top" && sed -n 's/^<!-- command: \(.*\) -->$/\1/p' "${documents[@]}")
}

# marked_block NAME: the lines of the block of code below the marker NAME,
# in whichever document has it.
marked_block() {
	(cd "$documents_top" && awk -v marker="<!-- command: $1 -->" '
		$0 == marker { found = 1; next }
		found && /^```/ { if (inside) exit; inside = 1; next }
		inside { print }' "${documents[@]}")
}

# code_lines: the lines of the blocks of code of the document on standard
# input, each block followed by an empty line.
code_lines() {
	awk '/^```/ { inside = !inside; print ""; next } inside'
}

# prerequisite NAME: the Debian packages that BUILDING.md gives for the
# prerequisites NAME (Build, Packages), in the code spans of its item.
# shellcheck disable=SC2016 # markdown's backquotes
prerequisite() {
	awk -v item="- **$1**:" 'index($0, item) == 1 { on = 1; print; next }
	    on && /^(- |$)/ { exit } on' "$documents_top/BUILDING.md" | tr '\n' ' ' |
	    grep -o '`[^`]*`' | tr -d '`' | tr ' ' '\n' | grep .
}

# readme_install SECTION: the Debian packages, sorted, that the first
# apt-get install of the README's section SECTION installs, in a code span
# that may be wrapped.
# shellcheck disable=SC2016 # markdown's backquotes
readme_install() {
	awk -v heading="## $1" '/^## / { inside = ($0 == heading) } inside' \
	    "$documents_top/README.md" | tr -s '\n ' '  ' | grep -o '`apt-get install [^`]*`' |
	    head -n 1 | tr -d '`' | sed 's/^apt-get install //' | tr ' ' '\n' | grep . | sort -u
}
