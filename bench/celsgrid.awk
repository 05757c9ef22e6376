# SPDX-License-Identifier: MIT
# celsgrid's table, as awk prints it: the benchmark's peer of the program.
BEGIN {
	print "Temperature conversion table, C->F, 5-degree^C steps. "
	printf "%6s\t%6s\n", "Temp C", "Temp F"
	for (c = -100; c <= 200; c += 5)
		printf "%6.0f\t%6.1f\n", c, c * 9 / 5 + 32
}
