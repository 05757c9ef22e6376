# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# The reader of what the documents of the tree mark: their marked blocks of
# code, the lists of Debian packages that BUILDING.md gives and the blocks
# install, and the blocks of code of a document, for the cases, the checks
# and CI's list of steps, which sources it alone, before what the tests
# need is installed; so it needs no more than bash, awk and tr. A check
# that reads a fact from a document's prose reads it itself. Each helper
# but the filter unfolded reads the documents of the tree that holds it
# and prints what it finds, one item a line; where they have none, it
# prints nothing and returns 1.

# The documents of the tree, from which a reader takes commands and
# examples, relative to its top, $documents_top.
# shellcheck disable=SC2034 # for the sourcing scripts
documents=(README.md BUILDING.md HACKING.md)
documents_top=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd) || exit 99

# command_markers: the name of each block of code that a document marks, a
# line <!-- command: NAME --> above it, in their order.
command_markers() {
	(cd "$documents_top" && awk '
		/^<!-- command: .* -->$/ { print substr($0, 15, length($0) - 18); found = 1 }
		END { exit !found }' "${documents[@]}")
}

# marked_block NAME: the lines of the block of code below the marker NAME,
# in whichever document has it.
marked_block() {
	(cd "$documents_top" && awk -v marker="<!-- command: $1 -->" '
		$0 == marker { found = 1; next }
		found && /^```/ { if (inside) exit; inside = 1; next }
		inside { print; printed = 1 }
		END { exit !printed }' "${documents[@]}")
}

# code_lines: the lines of the blocks of code of the document on standard
# input, each block followed by an empty line.
code_lines() {
	awk '/^```/ { inside = !inside; print ""; found = 1; next } inside
	    END { exit !found }'
}

# unfolded: standard input, with each run of newlines and blanks made one
# blank, as a reader takes a message that its tool wrapped and indented,
# such as CMake's, or a span of code that a document wrapped.
unfolded() {
	tr -s '\n ' '  '
}

# prerequisite NAME: the Debian packages that BUILDING.md gives for the
# prerequisites NAME (Build, Packages), in the code spans of its item.
# shellcheck disable=SC2016 # awk's $0 and markdown's backquotes
prerequisite() {
	awk -v item="- **$1**:" '
		index($0, item) == 1 { on = 1; text = $0; next }
		on && /^(- |$)/ { exit }
		on { text = text " " $0 }
		END {
			while (match(text, /`[^`]*`/)) {
				words = split(substr(text, RSTART + 1, RLENGTH - 2), word, " ")
				text = substr(text, RSTART + RLENGTH)
				for (i = 1; i <= words; i++) { print word[i]; found = 1 }
			}
			exit !found
		}' "$documents_top/BUILDING.md"
}

# block_installs NAME: the Debian packages that the apt-get install of the
# marked block NAME installs, in its order, but for its options.
block_installs() {
	local block
	block=$(marked_block "$1") || return 1
	awk '{
		if (!continued) on = 0
		continued = $NF == "\\"
		for (i = 1; i <= NF; i++) {
			if (last == "apt-get" && $i == "install") on = 1
			else if ($i ~ /^(&&|\|\||;|\|)$/) on = 0
			else if (on && $i !~ /^-/ && $i != "\\") { print $i; found = 1 }
			last = $i
		}
	} END { exit !found }' <<<"$block"
}
