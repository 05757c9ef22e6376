// SPDX-License-Identifier: MIT
/*
 * Built with the programs' settings: its printf calls __printf_chk exactly
 * when the build fortifies printf. The format keeps the compiler from
 * turning the call into puts.
 */

#include <cstdio>

int
main(int argc, char *argv[])
{
	return std::printf("%d %s\n", argc, argv[0]) < 0 ? 1 : 0;
}
