# SPDX-License-Identifier: MIT
#
# tempgrid_changelogs(MARKDOWN MAINTAINER RELEASE DEBIAN RPM): writes the
# project's changelog, MARKDOWN, as the changelog of the Debian package,
# DEBIAN, and as the %changelog of the RPM of release RELEASE, RPM. A
# release there is a heading "## VERSION (YYYY-MM-DD)" and the bullets
# below it, whose continuation lines are indented by two blanks.

# day(OUT DATE FORMAT): DATE (YYYY-MM-DD) as date(1) writes it in FORMAT,
# with the C locale's names of days and months.
function(day out date format)
	execute_process(
		COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -d ${date} ${format}
		OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE
		COMMAND_ERROR_IS_FATAL ANY)
	set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(tempgrid_changelogs markdown maintainer release debian rpm)
	file(READ "${markdown}" text)
	# A ; would split the lines below as a CMake list does.
	string(ASCII 31 semicolon)
	string(REPLACE ";" "${semicolon}" text "${text}")
	string(REPLACE "\n" ";" lines "${text}")

	set(deb_text "")
	set(rpm_text "")
	set(open OFF)
	foreach(line IN LISTS lines)
		if(line MATCHES "^## ")
			if(open)
				string(APPEND deb_text "\n -- ${maintainer}  ${deb_date}\n\n")
				string(APPEND rpm_text "\n")
			endif()
			if(NOT line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
				message(FATAL_ERROR "${markdown}: not a release heading: ${line}")
			endif()
			set(version ${CMAKE_MATCH_1})
			day(deb_date ${CMAKE_MATCH_2} --rfc-email)
			day(rpm_date ${CMAKE_MATCH_2} "+%a %b %d %Y")
			string(APPEND deb_text "${PROJECT_NAME} (${version}) unstable${semicolon} urgency=medium\n\n")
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
	if(open)
		string(APPEND deb_text "\n -- ${maintainer}  ${deb_date}\n")
	endif()
	string(REPLACE "${semicolon}" ";" deb_text "${deb_text}")
	string(REPLACE "${semicolon}" ";" rpm_text "${rpm_text}")
	string(STRIP "${deb_text}" deb_text)
	string(STRIP "${rpm_text}" rpm_text)
	file(GENERATE OUTPUT "${debian}" CONTENT "${deb_text}\n")
	file(GENERATE OUTPUT "${rpm}" CONTENT "${rpm_text}\n")
endfunction()
