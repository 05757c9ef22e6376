// SPDX-License-Identifier: MIT
/* The floor of a run: start-up and exit, linked as the programs are. */
int
main()
{
	return 0;
}
