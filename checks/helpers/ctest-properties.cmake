# SPDX-License-Identifier: MIT
# Prints, for each test of ctest's JSON (ctest --show-only=json-v1), its
# name, its LABELS, its TIMEOUT, its RESOURCE_LOCK and the TEMPGRID_TIME_LIMIT
# of its ENVIRONMENT, a test a line, each - where the test has none:
#   cmake -DJSON=tests.json -P checks/helpers/ctest-properties.cmake
cmake_policy(VERSION 3.25)

file(READ "${JSON}" json)
string(JSON count LENGTH "${json}" tests)
math(EXPR last "${count} - 1")
foreach(test RANGE ${last})
	string(JSON name GET "${json}" tests ${test} name)
	foreach(property IN ITEMS LABELS TIMEOUT RESOURCE_LOCK ENVIRONMENT)
		set(seen_${property} -)
	endforeach()
	string(JSON properties ERROR_VARIABLE none GET "${json}" tests ${test} properties)
	if(NOT none)
		string(JSON properties_count LENGTH "${properties}")
		math(EXPR properties_last "${properties_count} - 1")
		foreach(index RANGE ${properties_last})
			string(JSON property GET "${properties}" ${index} name)
			string(JSON value GET "${properties}" ${index} value)
			if(property MATCHES "^(LABELS|TIMEOUT|RESOURCE_LOCK)$")
				string(REGEX REPLACE "[][\" \n\t]" "" seen_${property} "${value}")
			elseif(property STREQUAL "ENVIRONMENT"
			    AND value MATCHES "\"TEMPGRID_TIME_LIMIT=([0-9.]+)\"")
				set(seen_ENVIRONMENT ${CMAKE_MATCH_1})
			endif()
		endforeach()
	endif()
	message(NOTICE "${name} ${seen_LABELS} ${seen_TIMEOUT} ${seen_RESOURCE_LOCK} ${seen_ENVIRONMENT}")
endforeach()
