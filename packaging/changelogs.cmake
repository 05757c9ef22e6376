# SPDX-License-Identifier: MIT
#
# tempgrid_changelogs(MARKDOWN MAINTAINER RELEASE DEBIAN RPM): writes the
# project's changelog, MARKDOWN, as the changelog of the Debian package,
# DEBIAN, and as the %changelog of the RPM of release RELEASE, RPM. A release there is a heading
# "## VERSION (YYYY-MM-DD)" and the bullets below it, whose continuation
# lines are indented by two blanks.

function(tempgrid_changelogs markdown maintainer release debian rpm)
	set(days Sun Mon Tue Wed Thu Fri Sat)
	set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
	# Sakamoto's method of the day of the week: each month's shift in
	# weekdays, for a year counted from March so that leap days come last.
	set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)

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
			if(NOT line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
				message(FATAL_ERROR "${markdown}: not a release heading: ${line}")
			endif()
			set(version ${CMAKE_MATCH_1})
			set(year ${CMAKE_MATCH_2})
			set(dd ${CMAKE_MATCH_4})
			math(EXPR month "1${CMAKE_MATCH_3} - 100")
			math(EXPR day "1${dd} - 100")
			math(EXPR index "${month} - 1")
			list(GET month_offsets ${index} offset)
			list(GET months ${index} month_name)
			set(y ${year})
			if(month LESS 3)
				math(EXPR y "${y} - 1")
			endif()
			math(EXPR weekday
			    "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
			list(GET days ${weekday} day_name)
			set(deb_date "${day_name}, ${dd} ${month_name} ${year} 00:00:00 +0000")
			string(APPEND deb_text "${PROJECT_NAME} (${version}) unstable${semicolon} urgency=medium\n\n")
			string(APPEND rpm_text "* ${day_name} ${month_name} ${dd} ${year} ${maintainer} - ${version}-${release}\n")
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
