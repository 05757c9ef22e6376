// SPDX-License-Identifier: MIT
/*
 * celsgrid: print a table of Celsius temperatures from -100 to 200 in
 * steps of 5 degrees beside their Fahrenheit equivalents.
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
	const float lower = -100;
	const float upper = 200;
	const float step = 5;
	const double offset = 32;
	const double five_ninths = 5.0 / 9.0;

	std::puts("Temperature conversion table, C->F, 5-degree^C steps. ");
	std::printf("%6s\t%6s\n", "Temp C", "Temp F");
	for (auto celsius = lower; celsius <= upper; celsius += step) {
		const auto fahrenheit = static_cast<float>(
		    (static_cast<double>(celsius) / five_ninths) + offset);
		std::printf("%6.0f\t%6.1f\n", static_cast<double>(celsius),
		    static_cast<double>(fahrenheit));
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
		std::perror("celsgrid: write error");
		return 1;
	}
	return 0;
}
