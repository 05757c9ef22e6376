# SPDX-License-Identifier: MIT
#
# tempgrid-facts.sh in the build folder: how this build was made, the
# tools it uses, and the names and texts that it gives what it makes (the
# version, the tarball's name, the maintainer, the description), which
# packaging/ adds, written for bash to read: by the test and check scripts,
# and by the script of the dsc and srpm targets, which makes the source
# packages of them. What the build is to install is not among them: the
# tests take that from what the project promises, not from the build's
# own record.
#
# As a script, it writes the fact NAME of the VALUEs to OUTPUT, as the
# facts file would hold it:
#   cmake -DNAME=maintainer "-DVALUES=Pat O'Brien" -DOUTPUT=fact.sh
#       -P cmake/facts.cmake

# Read as a script too, or by cpack, it has the project's policies.
cmake_policy(VERSION 3.25)

# tempgrid_fact(NAME VALUE...): tempgrid_NAME, a bash array of the VALUEs,
# is a fact of the build. Each VALUE is quoted whole, whatever it holds,
# since the shell reads nothing inside single quotes but the quote that
# ends them.
function(tempgrid_fact name)
	set(words)
	foreach(value IN LISTS ARGN)
		string(REPLACE "'" "'\\''" value "${value}")
		list(APPEND words "'${value}'")
	endforeach()
	list(JOIN words " " words)
	set_property(GLOBAL APPEND_STRING PROPERTY tempgrid_facts
		"tempgrid_${name}=(${words})\n")
endfunction()

# tempgrid_write_facts(): the facts that every build has, with those given
# so far, into the facts file. Its text is written as it stands: neither
# generator expressions nor @VARIABLES@ in a fact are expanded.
function(tempgrid_write_facts)
	tempgrid_fact(name ${PROJECT_NAME})
	tempgrid_fact(cmake ${CMAKE_COMMAND})
	tempgrid_fact(cpack ${CMAKE_CPACK_COMMAND})
	tempgrid_fact(cxx ${CMAKE_CXX_COMPILER})
	tempgrid_fact(objdump ${CMAKE_OBJDUMP})
	tempgrid_fact(crosscompiling ${CMAKE_CROSSCOMPILING})
	tempgrid_fact(processor ${CMAKE_SYSTEM_PROCESSOR})
	# The runner of the programs when they are built for another machine,
	# which a build for one may not name.
	tempgrid_fact(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
	tempgrid_fact(byte_order ${CMAKE_CXX_BYTE_ORDER})
	tempgrid_fact(harden ${TEMPGRID_HARDEN})
	tempgrid_fact(sanitize ${TEMPGRID_SANITIZE})
	get_property(facts GLOBAL PROPERTY tempgrid_facts)
	set(facts "# Written by CMake for the scripts of the tests, checks and source packages.\n${facts}")
	file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/tempgrid-facts.sh
		CONTENT "@facts@" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
	tempgrid_fact(${NAME} ${VALUES})
	get_property(facts GLOBAL PROPERTY tempgrid_facts)
	file(WRITE ${OUTPUT} "${facts}")
endif()
