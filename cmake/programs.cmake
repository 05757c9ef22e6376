# SPDX-License-Identifier: MIT
#
# How a program is built and installed, and the list of programs, which
# the benchmark measures.

find_program(GZIP_EXECUTABLE gzip REQUIRED)

# tempgrid_gzip(FILE TARGET): FILE.gz, made as part of the build by TARGET.
# -n keeps the compressed file free of the build's time.
function(tempgrid_gzip file target)
	add_custom_command(OUTPUT ${file}.gz
		COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${file} > ${file}.gz
		DEPENDS ${file}
		VERBATIM)
	add_custom_target(${target} ALL DEPENDS ${file}.gz)
endfunction()

# tempgrid_program(NAME [BUDGET INSTRUCTIONS]): the program NAME.cpp and its
# manual page NAME.1, in a folder of their own. BUDGET is what a run may
# cost beyond the start-up of an empty program, which the benchmark reports
# the run against.
function(tempgrid_program name)
	cmake_parse_arguments(PARSE_ARGV 1 arg "" BUDGET "")
	add_executable(${name} ${name}.cpp)
	target_link_libraries(${name} PRIVATE tempgrid_settings)
	set_target_properties(${name} PROPERTIES TEMPGRID_BUDGET "${arg_BUDGET}")
	# .comment holds the versions of the compilers that built the program
	# and its start-up files. Nothing reads it, and Debian's and Fedora's
	# packaging strip it, so it goes here too: the executable is the one a
	# distribution would ship.
	add_custom_command(TARGET ${name} POST_BUILD
		COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${name}>
		VERBATIM)
	install(TARGETS ${name} DESTINATION ${CMAKE_INSTALL_BINDIR})

	# The page's footer carries the version.
	set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
	configure_file(${name}.1 ${page} @ONLY)
	tempgrid_gzip(${page} ${name}-manual)
	install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

	set_property(GLOBAL APPEND PROPERTY tempgrid_programs ${name})
endfunction()
