# SPDX-License-Identifier: MIT
#
# tempgrid-facts.sh in the build folder: how this build was made, and the
# tools it uses, written for bash to read by the test and check scripts.
# What the build is to make and install is not among them: the tests take
# that from what the project promises, not from the build's own record.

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
