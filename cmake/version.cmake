# SPDX-License-Identifier: MIT
#
# The version lives in CHANGELOG.md, whose newest release heading names
# the release. A tree that is that release has its version. A tree with
# changes since, which CHANGELOG.md collects under Unreleased, or which is
# a commit past the release's own, is a snapshot after it, named as git
# describe names a commit:
#   RELEASE+COUNT.gCOMMIT
# with the count of commits since the release and the commit's short name,
# so that it sorts after the release and before the next for dpkg and rpm
# alike, and no two trees have the same. A shallow clone that lacks the
# release cannot say its version, and stops, saying how to deepen it. Git
# says which commit a checkout is; a tarball says it in .tarball-version,
# which dist writes into it: the version, and the day and time of its
# commit. A snapshot that neither can name stops, saying why.
#
# tempgrid_version(SOURCE RELEASE VERSION DATE [DEPENDS]): sets RELEASE,
# VERSION and DATE, the day of the release or the time of the snapshot's
# commit (YYYY-MM-DDTHH:MM:SSZ), for the tree SOURCE, and DEPENDS, if
# named, to the files that they are read from.
#
# Run as a script, it prints the version of the tree SOURCE, and its date:
#   cmake -DSOURCE=. -P cmake/version.cmake

# Read as a script too, or by cpack, it has the project's policies.
cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)

# tempgrid_git_says(OUT SOURCE ARGUMENT...): what git says in the checkout
# SOURCE, with times in UTC, or a stop with its own reason for refusing,
# such as a checkout that another user owns.
function(tempgrid_git_says out source)
	execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0
		${tempgrid_git} -C ${source} ${ARGN}
		OUTPUT_VARIABLE said ERROR_VARIABLE error RESULT_VARIABLE status
		OUTPUT_STRIP_TRAILING_WHITESPACE)
	if(NOT status EQUAL 0)
		string(STRIP "${error}" error)
		list(JOIN ARGN " " command)
		message(FATAL_ERROR "The version of ${source} names its commit, "
			"but git ${command} failed: ${error}")
	endif()
	set(${out} "${said}" PARENT_SCOPE)
endfunction()

function(tempgrid_version source release_out version_out date_out)
	set(changelog ${source}/CHANGELOG.md)
	tempgrid_read_changelog(${changelog} log)
	list(GET log_versions 0 release)
	list(GET log_dates 0 date)
	set(depends ${changelog})
	string(REPLACE "." "\\." release_pattern "${release}")
	set(snapshot_pattern "^${release_pattern}\\+[0-9]+\\.g[0-9a-f]+$")

	if(EXISTS ${source}/.tarball-version)
		file(STRINGS ${source}/.tarball-version said LIMIT_COUNT 2)
		list(APPEND depends ${source}/.tarball-version)
		list(GET said 0 version)
		if(version STREQUAL release AND NOT log_unreleased)
		elseif(version MATCHES "${snapshot_pattern}" AND said MATCHES ";(.+)$")
			set(date ${CMAKE_MATCH_1})
		else()
			message(FATAL_ERROR "The tarball's version, ${version} in "
				"${source}/.tarball-version, is neither the newest release of "
				"its CHANGELOG.md, ${release}, with nothing under Unreleased, "
				"nor a snapshot after it with its commit's time.")
		endif()
	elseif(EXISTS ${source}/.git)
		find_program(tempgrid_git git)
		if(NOT tempgrid_git)
			message(FATAL_ERROR "${source} is a git checkout, whose version "
				"git says: install git.")
		endif()
		tempgrid_git_says(top ${source} rev-parse --show-toplevel)
		file(REAL_PATH ${source} real_source)
		if(NOT top STREQUAL real_source)
			message(FATAL_ERROR "${source} holds .git, but git answers for "
				"the checkout ${top}.")
		endif()
		# The commit that wrote the release's heading is the release. A
		# shallow clone that does not reach back past it cannot count the
		# commits since, nor tell its boundary from the release.
		tempgrid_git_says(head ${source} rev-parse HEAD)
		tempgrid_git_says(released ${source} log -1 --format=%H "-S## ${release} (" -- CHANGELOG.md)
		tempgrid_git_says(boundaries ${source} rev-parse --path-format=absolute --git-path shallow)
		if(EXISTS ${boundaries})
			file(STRINGS ${boundaries} boundaries)
			if(NOT released OR released IN_LIST boundaries)
				message(FATAL_ERROR "The version of ${source} counts the "
					"commits since the release ${release}, which this shallow "
					"clone does not reach back to. Deepen it: "
					"git -C ${source} fetch --unshallow")
			endif()
		endif()
		if(NOT released)
			message(FATAL_ERROR "No commit of ${source} adds the heading of "
				"the release ${release} to CHANGELOG.md, which the version "
				"counts the commits from.")
		endif()
		if(NOT head STREQUAL released OR log_unreleased)
			tempgrid_git_says(date ${source} log -1 --format=%cd --date=format-local:%Y-%m-%dT%H:%M:%SZ)
			tempgrid_git_says(count ${source} rev-list --count ${released}..HEAD)
			tempgrid_git_says(commit ${source} rev-parse --short=7 HEAD)
			set(version "${release}+${count}.g${commit}")
		else()
			set(version ${release})
		endif()
		# A commit or a checkout moves HEAD, and writes its log.
		foreach(path HEAD logs/HEAD packed-refs)
			tempgrid_git_says(file ${source} rev-parse --path-format=absolute --git-path ${path})
			list(APPEND depends ${file})
		endforeach()
		# On a detached HEAD, symbolic-ref fails, as it is to: there is
		# no branch to follow, which tempgrid_git_says would take for a
		# refusal.
		execute_process(COMMAND ${tempgrid_git} -C ${source} symbolic-ref -q HEAD
			OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE)
		if(branch)
			tempgrid_git_says(file ${source} rev-parse --path-format=absolute --git-path ${branch})
			list(APPEND depends ${file})
		endif()
	elseif(log_unreleased)
		message(FATAL_ERROR "${changelog} has changes after ${release} under "
			"Unreleased, so the version names the commit, which only a git "
			"checkout or a tarball made by dist can say, and ${source} is "
			"neither. Build it from a git clone of the project, or from the "
			"tarball that the dist target of a build of one makes: "
			"cmake --build BUILD --target dist.")
	else()
		set(version ${release})
	endif()

	set(${release_out} ${release} PARENT_SCOPE)
	set(${version_out} ${version} PARENT_SCOPE)
	set(${date_out} ${date} PARENT_SCOPE)
	if(ARGC GREATER 4)
		set(existing)
		foreach(file IN LISTS depends)
			if(EXISTS ${file})
				list(APPEND existing ${file})
			endif()
		endforeach()
		set(${ARGV4} ${existing} PARENT_SCOPE)
	endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
	tempgrid_version(${SOURCE} release version date)
	execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${version} ${date})
endif()
