# SPDX-License-Identifier: MIT
# Run by cpack on the packages that it made. CPack gives the members of a
# Debian package's ar archive the modes that the umask gave to its scratch
# files; dpkg-deb writes 100644 for each, and so, here, does every build,
# so that the package is the same bytes under any umask.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
	if(NOT package MATCHES "\\.deb$")
		continue()
	endif()
	set(mode ${package}.mode)
	file(WRITE ${mode} "100644  ")
	file(SIZE ${package} size)
	# Each member has a header of 60 characters, the mode at 40 and the
	# length at 48, and its data, padded to an even length; the first
	# follows the 8 characters of "!<arch>\n".
	set(header 8)
	while(header LESS size)
		file(READ ${package} fields OFFSET ${header} LIMIT 60)
		string(SUBSTRING "${fields}" 48 10 length)
		string(STRIP "${length}" length)
		math(EXPR at "${header} + 40")
		execute_process(
			COMMAND dd of=${package} bs=1 seek=${at} conv=notrunc status=none
			INPUT_FILE ${mode}
			COMMAND_ERROR_IS_FATAL ANY)
		math(EXPR header "${header} + 60 + ${length} + ${length} % 2")
	endwhile()
	file(REMOVE ${mode})
endforeach()
