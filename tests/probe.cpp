// SPDX-License-Identifier: MIT
/*
 * A program for the checks of how the build was made. Built as the
 * programs are, it shows what the build gives them; built with the
 * packager's flags alone, what those give; built alone by a test with the
 * flags of a control, that each check below can tell the flag's presence
 * from its absence. It holds what each protection takes hold of, which the
 * programs themselves do not all have:
 *  - an array of ints, which -fstack-protector-strong guards and the plain
 *    -fstack-protector does not, in a frame of 64 KiB, whose pages
 *    -fstack-clash-protection probes one by one;
 *  - a local with a destructor around a call that might throw, for which
 *    the compiler writes an exception table unless exceptions are off;
 *  - a printf, whose format keeps the compiler from making it a puts,
 *    which glibc fortifies, and which says whether the build optimizes,
 *    the level of _FORTIFY_SOURCE, if any, and the level at which glibc
 *    fortifies;
 *  - the locale of the environment, in which it writes one half, so that
 *    it shows whether a locale compiled for the target writes a decimal
 *    comma there.
 */

#include <array>
#include <clocale>
#include <cstddef>
#include <cstdio>

namespace {

void
nothing()
{
}

struct flush_at_exit {
	flush_at_exit() = default;
	flush_at_exit(const flush_at_exit &) = delete;
	flush_at_exit(flush_at_exit &&) = delete;
	flush_at_exit &operator=(const flush_at_exit &) = delete;
	flush_at_exit &operator=(flush_at_exit &&) = delete;
	~flush_at_exit()
	{
		std::fflush(stdout);
	}
};

} // namespace

int
main(int argc, char * /*argv*/[])
{
#ifdef __OPTIMIZE__
	const int optimized = 1;
#else
	const int optimized = 0;
#endif
#ifdef _FORTIFY_SOURCE
	const int fortify_source = _FORTIFY_SOURCE + 0;
#else
	const int fortify_source = -1;
#endif
#ifdef __USE_FORTIFY_LEVEL
	const int fortify_level = __USE_FORTIFY_LEVEL;
#else
	const int fortify_level = 0;
#endif
	const double one_half = 0.5;
	const std::size_t slots = 16384;
	std::array<int, slots> counts{};
	// The pointee is a function, which has no const to take.
	// NOLINTNEXTLINE(misc-const-correctness)
	void (*volatile hook)() = &nothing;
	const flush_at_exit flush;

	hook();
	std::setlocale(LC_ALL, "");
	const auto arguments = static_cast<std::size_t>(argc - 1);
	counts[arguments % slots] = argc;
	const int written = std::printf("probe: %d arguments, optimized %d, "
					"fortify source %d, fortify level %d, "
					"one half %.1f\n",
	    argc - 1, optimized, fortify_source, fortify_level, one_half);
	return written < 0 || counts[(arguments + 1) % slots] != 0 ? 1 : 0;
}
