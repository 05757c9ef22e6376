// SPDX-License-Identifier: MIT
/*
 * A program for the checks of how the build was made, which is built in
 * two ways. Built as the programs are, it shows what the build gives them:
 * whether it guards the stack, which the programs keep no array on and
 * this one does, which is what -fstack-protector-strong guards; the level
 * at which glibc fortifies them, which it prints; and, under an emulator,
 * whether a locale compiled for the target writes a decimal comma there.
 * Built alone with -O2 -D_FORTIFY_SOURCE=2, it shows whether this compiler
 * and C library can fortify printf at all. The format keeps the compiler
 * from turning the printf into puts.
 */

#include <array>
#include <clocale>
#include <cstddef>
#include <cstdio>

int
main(int argc, char *argv[])
{
#ifdef __USE_FORTIFY_LEVEL
	const int fortify_level = __USE_FORTIFY_LEVEL;
#else
	const int fortify_level = 0;
#endif
	const double one_half = 0.5;
	const std::size_t name_size = 16;
	std::array<char, name_size> name{};

	std::setlocale(LC_ALL, "");
	std::snprintf(name.data(), name.size(), "%s", argv[0]);
	const int written =
	    std::printf("%s: %d arguments, fortify level %d, one half %.1f\n",
		name.data(), argc - 1, fortify_level, one_half);
	return written < 0 ? 1 : 0;
}
