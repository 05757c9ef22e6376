# SPDX-License-Identifier: MIT
#
# How a program is built and installed, and the record of what is installed,
# from which the tests, the packages' checks and the benchmark take the list
# of programs and of installed files.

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

# tempgrid_install(DESTINATION ITEM [COMPONENT NAME]): installs ITEM, a
# target or a file, into DESTINATION under the prefix, and records it. A
# file of a COMPONENT (deb or rpm) goes only into that package.
function(tempgrid_install destination item)
	cmake_parse_arguments(PARSE_ARGV 2 arg "" COMPONENT "")
	if(arg_COMPONENT)
		set(component COMPONENT ${arg_COMPONENT} EXCLUDE_FROM_ALL)
		set(record tempgrid_installed_${arg_COMPONENT})
	else()
		set(record tempgrid_installed)
	endif()
	if(TARGET ${item})
		install(TARGETS ${item} DESTINATION ${destination} ${component})
		set(name ${item})
	else()
		install(FILES ${item} DESTINATION ${destination} ${component})
		cmake_path(GET item FILENAME name)
	endif()
	set_property(GLOBAL APPEND PROPERTY ${record} ${destination}/${name})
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
	tempgrid_install(${CMAKE_INSTALL_BINDIR} ${name})

	# The page's footer carries the version.
	set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
	configure_file(${name}.1 ${page} @ONLY)
	tempgrid_gzip(${page} ${name}-manual)
	tempgrid_install(${CMAKE_INSTALL_MANDIR}/man1 ${page}.gz)

	set_property(GLOBAL APPEND PROPERTY tempgrid_programs ${name})
	set_property(GLOBAL APPEND PROPERTY tempgrid_pages ${page})
endfunction()
