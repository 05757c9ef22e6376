# SPDX-License-Identifier: MIT
#
# tempgrid_changelogs(MARKDOWN NAME MAINTAINER RELEASE DEBIAN RPM): sets
# DEBIAN to the project's changelog, MARKDOWN, as the changelog of the
# Debian package NAME, and RPM to it as the %changelog of the RPM of release
# RELEASE. A release there is a heading "## VERSION (YYYY-MM-DD)" and the
# bullets below it, whose continuation lines are indented by two blanks.
# Above the releases, an "## Unreleased" heading may collect what is to go
# into the next, which neither package has yet; any other heading stops,
# naming its line.
#
# Run as a script, it writes the two changelogs to files, as the tests do:
#   cmake -DMARKDOWN=CHANGELOG.md -DNAME=tempgrid -DMAINTAINER="A <a@b>"
#       -DRELEASE=1 -DDEBIAN=changelog -DRPM=rpm-changelog
#       -P packaging/changelogs.cmake

# day(OUT DATE FORMAT): DATE (YYYY-MM-DD) as date(1) writes it in FORMAT,
# with the C locale's names of days and months.
function(day out date format)
	execute_process(
		COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -d ${date} ${format}
		OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE
		COMMAND_ERROR_IS_FATAL ANY)
	set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(tempgrid_changelogs markdown name maintainer release debian rpm)
	file(READ "${markdown}" text)
	# A ; would split the lines below as a CMake list does.
	string(ASCII 31 semicolon)
	string(REPLACE ";" "${semicolon}" text "${text}")
	string(REPLACE "\n" ";" lines "${text}")

	set(deb_text "")
	set(rpm_text "")
	set(open OFF)
	set(number 0)
	set(headings 0)
	foreach(line IN LISTS lines)
		math(EXPR number "${number} + 1")
		string(REPLACE "${semicolon}" ";" shown "${line}")
		if(line MATCHES "^## ")
			math(EXPR headings "${headings} + 1")
			if(open)
				string(APPEND deb_text "\n -- ${maintainer}  ${deb_date}\n\n")
				string(APPEND rpm_text "\n")
			endif()
			set(open OFF)
			if(line STREQUAL "## Unreleased")
				if(headings GREATER 1)
					message(FATAL_ERROR "${markdown}:${number}: an Unreleased "
						"section goes above the releases: ${shown}")
				endif()
				continue()
			endif()
			if(NOT line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
				message(FATAL_ERROR "${markdown}:${number}: not a release "
					"heading (## VERSION (YYYY-MM-DD)) or ## Unreleased: ${shown}")
			endif()
			set(version ${CMAKE_MATCH_1})
			day(deb_date ${CMAKE_MATCH_2} --rfc-email)
			day(rpm_date ${CMAKE_MATCH_2} "+%a %b %d %Y")
			string(APPEND deb_text "${name} (${version}) unstable${semicolon} urgency=medium\n\n")
			string(APPEND rpm_text "* ${rpm_date} ${maintainer} - ${version}-${release}\n")
			set(open ON)
		elseif(open AND line MATCHES "^- (.*)")
			string(APPEND deb_text "  * ${CMAKE_MATCH_1}\n")
			string(APPEND rpm_text "- ${CMAKE_MATCH_1}\n")
		elseif(open AND line MATCHES "^  (.*)")
			string(APPEND deb_text "    ${CMAKE_MATCH_1}\n")
			string(APPEND rpm_text "  ${CMAKE_MATCH_1}\n")
		endif()
	endforeach()
	if(deb_text STREQUAL "")
		message(FATAL_ERROR "${markdown}: no release heading (## VERSION (YYYY-MM-DD))")
	endif()
	if(open)
		string(APPEND deb_text "\n -- ${maintainer}  ${deb_date}\n")
	endif()
	string(REPLACE "${semicolon}" ";" deb_text "${deb_text}")
	string(REPLACE "${semicolon}" ";" rpm_text "${rpm_text}")
	string(STRIP "${deb_text}" deb_text)
	string(STRIP "${rpm_text}" rpm_text)
	set(${debian} "${deb_text}\n" PARENT_SCOPE)
	set(${rpm} "${rpm_text}\n" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
	tempgrid_changelogs("${MARKDOWN}" "${NAME}" "${MAINTAINER}" "${RELEASE}"
		deb_text rpm_text)
	file(WRITE "${DEBIAN}" "${deb_text}")
	file(WRITE "${RPM}" "${rpm_text}")
endif()
