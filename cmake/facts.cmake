# SPDX-License-Identifier: MIT
#
# tempgrid-facts.sh in the build folder: what this build makes and installs,
# and the tools it uses, written for bash to read. The test and check
# scripts take these facts from it instead of keeping lists of their own.

set(facts "# Written by CMake for the test and check scripts.\n")

# fact(NAME VALUE...): tempgrid_NAME, a bash array of the VALUEs.
function(fact name)
	set(words)
	foreach(value IN LISTS ARGN)
		string(REPLACE "'" "'\\\\''" value "${value}")
		list(APPEND words "'${value}'")
	endforeach()
	list(JOIN words " " words)
	set(facts "${facts}tempgrid_${name}=(${words})\n" PARENT_SCOPE)
endfunction()

# fact_property(NAME): the global property NAME, as the fact NAME.
function(fact_property name)
	get_property(values GLOBAL PROPERTY tempgrid_${name})
	fact(${name} ${values})
	set(facts "${facts}" PARENT_SCOPE)
endfunction()

fact(name ${PROJECT_NAME})
fact(version ${PROJECT_VERSION})
fact_property(rpm_release)
fact(maintainer "${TEMPGRID_MAINTAINER}")
fact_property(programs)
fact(bindir ${CMAKE_INSTALL_BINDIR})
fact_property(pages)
# Relative to the prefix: what every install puts there, and what each
# package adds.
fact_property(installed)
fact_property(installed_deb)
fact_property(installed_rpm)

fact(cmake ${CMAKE_COMMAND})
fact(cpack ${CMAKE_CPACK_COMMAND})
fact(cxx ${CMAKE_CXX_COMPILER})
fact(objdump ${CMAKE_OBJDUMP})
# The runner of the programs when they are built for another machine.
fact(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
fact(byte_order ${CMAKE_CXX_BYTE_ORDER})
fact(harden ${TEMPGRID_HARDEN})
fact(sanitize ${TEMPGRID_SANITIZE})

file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/tempgrid-facts.sh
	CONTENT "${facts}")
