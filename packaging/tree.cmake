# SPDX-License-Identifier: MIT
# Run at each build of a git checkout, cpack's own among them: writes to
# OUTPUT the tracked files of SOURCE that differ from its commit, staged or
# not, one a line, none where it is as committed, so that cpack can refuse
# to package a build whose files are not those that its version names,
# also where git refuses whoever runs it; and to OUTPUT.hashes the hash of
# each tracked file.
# Where git refuses to answer, as it does root, who packages a build of a
# checkout that a user owns, the tracked files are compared with those
# hashes instead, and each that differs from what the last answer found
# goes to OUTPUT. Each is written only when it changes.
#   cmake -DGIT=git -DSOURCE=DIR -DOUTPUT=FILE -P packaging/tree.cmake
cmake_policy(VERSION 3.25)

# tempgrid_write(FILE TEXT): FILE holds TEXT, written only where it held
# other text.
function(tempgrid_write file text)
	if(EXISTS "${file}")
		file(READ "${file}" written)
		if(written STREQUAL text)
			return()
		endif()
	endif()
	file(WRITE "${file}" "${text}")
endfunction()

execute_process(COMMAND ${GIT} -C ${SOURCE} status --porcelain --untracked-files=no
	OUTPUT_VARIABLE changed ERROR_VARIABLE error RESULT_VARIABLE status)
if(status EQUAL 0)
	execute_process(COMMAND ${GIT} -C ${SOURCE} ls-files
		OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
	if(NOT status EQUAL 0)
		message(FATAL_ERROR "git cannot list the tracked files of ${SOURCE}")
	endif()
	string(REPLACE "\n" ";" files "${files}")
	set(hashes "")
	foreach(file IN LISTS files)
		set(hash -)
		if(EXISTS "${SOURCE}/${file}" AND NOT IS_DIRECTORY "${SOURCE}/${file}")
			file(SHA256 "${SOURCE}/${file}" hash)
		endif()
		string(APPEND hashes "${hash} ${file}\n")
	endforeach()
	tempgrid_write("${OUTPUT}.hashes" "${hashes}")
	tempgrid_write("${OUTPUT}" "${changed}")
	return()
endif()
if(NOT EXISTS "${OUTPUT}.hashes")
	string(STRIP "${error}" error)
	message(FATAL_ERROR "git cannot say whether the tracked files of "
		"${SOURCE} are as committed: ${error}")
endif()
# What git said at the last build that it answered stands, with each file
# that has changed since.
file(READ "${OUTPUT}" changed)
# Each line that git gave is its two letters of status, a blank and the
# path.
string(REPLACE "\n" ";" lines "${changed}")
set(listed)
foreach(line IN LISTS lines)
	if(line)
		string(SUBSTRING "${line}" 3 -1 path)
		list(APPEND listed "${path}")
	endif()
endforeach()
file(STRINGS "${OUTPUT}.hashes" hashes)
foreach(line IN LISTS hashes)
	string(REGEX MATCH "^([^ ]+) (.+)$" line "${line}")
	set(file "${CMAKE_MATCH_2}")
	set(hash -)
	if(EXISTS "${SOURCE}/${file}" AND NOT IS_DIRECTORY "${SOURCE}/${file}")
		file(SHA256 "${SOURCE}/${file}" hash)
	endif()
	if(NOT hash STREQUAL CMAKE_MATCH_1 AND NOT file IN_LIST listed)
		string(APPEND changed " M ${file}\n")
	endif()
endforeach()
tempgrid_write("${OUTPUT}" "${changed}")
