# SPDX-License-Identifier: MIT
# fahrgrid's table, as awk prints it: the benchmark's peer of the program.
BEGIN {
	print "Temperature conversion table with 20-degree^f steps. "
	printf "%4s\t%6s\n", "DegF", "DegC"
	for (f = 0; f <= 300; f += 20)
		printf "%4.0f\t%6.1f\n", f, (f - 32) * 5 / 9
}
