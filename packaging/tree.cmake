# SPDX-License-Identifier: MIT
# Run at each build of a git checkout: writes to OUTPUT the tracked files
# of SOURCE that differ from its commit, one a line, none where it is as
# committed, so that cpack, which asks git nothing, can refuse to package
# a build whose files are not those that its version names. OUTPUT is
# written only when that changes. Where git refuses to answer, as it does
# root, who packages a build of a checkout that a user owns, what the
# user's own build found stands.
#   cmake -DGIT=git -DSOURCE=DIR -DOUTPUT=FILE -P packaging/tree.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND ${GIT} -C ${SOURCE} status --porcelain --untracked-files=no
	OUTPUT_VARIABLE changed ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
	if(EXISTS ${OUTPUT})
		return()
	endif()
	string(STRIP "${error}" error)
	message(FATAL_ERROR "git cannot say whether the tracked files of "
		"${SOURCE} are as committed: ${error}")
endif()
if(EXISTS ${OUTPUT})
	file(READ ${OUTPUT} written)
	if(written STREQUAL changed)
		return()
	endif()
endif()
file(WRITE ${OUTPUT} "${changed}")
