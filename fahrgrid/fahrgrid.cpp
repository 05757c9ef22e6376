/*
 * fahrgrid: print a table of Fahrenheit temperatures from 0 to 300 in
 * steps of 20 degrees beside their Celsius equivalents.
 */

#include <cstdio>

int
main()
{
	const float lower = 0;
	const float upper = 300;
	const float step = 20;
	const float offset = 32;
	const double five_ninths = 5.0 / 9.0;

	std::puts("Temperature conversion table with 20-degree^f steps. ");
	std::printf("%4s\t%6s\n", "DegF", "DegC");
	for (float fahrenheit = lower; fahrenheit <= upper;
	     fahrenheit += step) {
		std::printf("%4.0f\t%6.1f\n", static_cast<double>(fahrenheit),
		    five_ninths * static_cast<double>(fahrenheit - offset));
	}

	/*
	 * A file or pipe gets the table only when the buffer is flushed, so
	 * a full disk or a gone reader shows no earlier than closing stdout;
	 * a failed earlier write, as to a terminal line by line, leaves only
	 * the stream's error flag behind.
	 */
	const bool failed = std::ferror(stdout) != 0;
	if (std::fclose(stdout) != 0 || failed) {
		std::perror("fahrgrid: write error");
		return 1;
	}
	return 0;
}
