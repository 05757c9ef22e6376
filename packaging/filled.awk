# SPDX-License-Identifier: MIT
# Fills each @NAME@ of a recipe with the environment variable NAME, for the
# NAMEs that source-package.sh gives: each value as it is, whatever it
# holds, an & or a @NAME@ of its own too, which gsub would not keep.
BEGIN {
	split("VERSION RPM_VERSION DATE MAINTAINER HOMEPAGE SUMMARY DESCRIPTION", names)
	for (i in names)
		given[names[i]] = 1
}
{
	filled = ""
	line = $0
	while (match(line, /@[A-Z_]+@/)) {
		name = substr(line, RSTART + 1, RLENGTH - 2)
		filled = filled substr(line, 1, RSTART - 1)
		filled = filled (name in given ? ENVIRON[name] : substr(line, RSTART, RLENGTH))
		line = substr(line, RSTART + RLENGTH)
	}
	print filled line
}
