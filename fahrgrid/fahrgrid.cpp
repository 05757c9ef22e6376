// SPDX-License-Identifier: MIT
/*
 * fahrgrid: print a table of Fahrenheit temperatures from 0 to 300 in
 * steps of 20 degrees beside their Celsius equivalents.
 */

#include <cstdio>

int
main()
{
	/*
	 * The temperatures are floats, as the table has always been
	 * computed: every bound, step and value of the loop is a whole
	 * number that a float holds exactly, so the loop lands on the upper
	 * bound and the table has a fixed count of rows.
	 */
	const float lower = 0;
	const float upper = 300;
	const float step = 20;
	const float offset = 32;
	const double five_ninths = 5.0 / 9.0;

	std::puts("Temperature conversion table with 20-degree^f steps. ");
	std::printf("%4s\t%6s\n", "DegF", "DegC");
	for (auto fahrenheit = lower; fahrenheit <= upper; fahrenheit += step) {
		std::printf("%4.0f\t%6.1f\n", static_cast<double>(fahrenheit),
		    five_ninths * static_cast<double>(fahrenheit - offset));
	}

	/*
	 * A file or pipe gets the table in one write, when the buffer is
	 * flushed; a terminal gets it line by line, and a line that failed
	 * to go out leaves only the stream's error flag behind. Either way
	 * errno still holds the reason when a write has failed, so closing
	 * comes only after, where its own failure can be the reason.
	 */
	if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ||
	    std::fclose(stdout) != 0) {
		std::perror("fahrgrid: write error");
		return 1;
	}
	return 0;
}
