// SPDX-License-Identifier: MIT
/*
 * A program for the hardening checks to build, in two ways. Built as the
 * programs are, it shows whether the build guards the stack: the programs
 * keep no array on theirs, which is what -fstack-protector-strong guards,
 * and this one does. Built alone with -O2 -D_FORTIFY_SOURCE=2, it shows
 * whether this compiler and C library can fortify printf at all. The
 * format keeps the compiler from turning the printf into puts.
 */

#include <array>
#include <cstddef>
#include <cstdio>

int
main(int argc, char *argv[])
{
	const std::size_t name_size = 16;
	std::array<char, name_size> name{};
	std::snprintf(name.data(), name.size(), "%s", argv[0]);
	return std::printf("%d %s\n", argc, name.data()) < 0 ? 1 : 0;
}
