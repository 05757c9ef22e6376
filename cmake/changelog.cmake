# SPDX-License-Identifier: MIT
#
# CHANGELOG.md is the one record of the releases: below its title and
# prose, a heading "## VERSION (YYYY-MM-DD)" for each release, newest
# first, with the bullets below it, whose continuation lines are indented
# by two blanks. Above the releases, an "## Unreleased" heading may collect
# what is to go into the next. Any other heading stops, naming its line.
#
# tempgrid_read_changelog(MARKDOWN PREFIX) sets
#   PREFIX_versions        the releases' versions, newest first;
#   PREFIX_dates           their days, YYYY-MM-DD, in the same order;
#   PREFIX_N               the lines of the bullets of release N, from 0;
#   PREFIX_unreleased      ON where an Unreleased section is at the top,
#   PREFIX_U               and the lines of its bullets.
# A ; in a line is kept as the character that $tempgrid_semicolon holds,
# lest it split the lists.
#
# tempgrid_changelogs(MARKDOWN NAME MAINTAINER RELEASE VERSION DATE DEBIAN
# RPM) sets DEBIAN to the changelog of the Debian package NAME of VERSION,
# and RPM to the %changelog of its RPM of release RELEASE. Each has an entry
# for each release; VERSION, where it is a snapshot after the newest one
# (cmake/version.cmake), has an entry of its own at the top, of DATE, the
# time of the snapshot's commit, which holds what the Unreleased section
# holds.
#
# Run as a script, it writes the two changelogs to files, as the tests do:
#   cmake -DMARKDOWN=CHANGELOG.md -DNAME=tempgrid -DMAINTAINER="A <a@b>"
#       -DRELEASE=1 [-DVERSION=1.0.0+36.g2e1bae1 -DDATE=2026-12-22T08:29:35Z]
#       -DDEBIAN=changelog -DRPM=rpm-changelog -P cmake/changelog.cmake

# Read as a script too, or by cpack, it has the project's policies.
cmake_policy(VERSION 3.25)

string(ASCII 31 tempgrid_semicolon)

function(tempgrid_read_changelog markdown prefix)
	file(READ "${markdown}" text)
	string(REPLACE ";" "${tempgrid_semicolon}" text "${text}")
	string(REPLACE "\n" ";" lines "${text}")

	set(versions)
	set(dates)
	set(section)
	set(unreleased OFF)
	set(number 0)
	set(headings 0)
	set(count 0)
	foreach(line IN LISTS lines)
		math(EXPR number "${number} + 1")
		string(REPLACE "${tempgrid_semicolon}" ";" shown "${line}")
		if(line MATCHES "^## ")
			math(EXPR headings "${headings} + 1")
			if(line STREQUAL "## Unreleased")
				if(headings GREATER 1)
					message(FATAL_ERROR "${markdown}:${number}: an Unreleased "
						"section goes above the releases: ${shown}")
				endif()
				set(unreleased ON)
				set(section U)
				set(${prefix}_U "")
				continue()
			endif()
			if(NOT line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
				message(FATAL_ERROR "${markdown}:${number}: not a release "
					"heading (## VERSION (YYYY-MM-DD)) or ## Unreleased: ${shown}")
			endif()
			list(APPEND versions ${CMAKE_MATCH_1})
			list(APPEND dates ${CMAKE_MATCH_2})
			set(section ${count})
			math(EXPR count "${count} + 1")
			set(${prefix}_${section} "")
			set(${prefix}_${section} "" PARENT_SCOPE)
		elseif(NOT section STREQUAL "" AND line MATCHES "^(- |  )")
			list(APPEND ${prefix}_${section} "${line}")
			set(${prefix}_${section} "${${prefix}_${section}}" PARENT_SCOPE)
		endif()
	endforeach()
	if(NOT versions)
		message(FATAL_ERROR "${markdown}: no release heading (## VERSION (YYYY-MM-DD))")
	endif()
	set(${prefix}_versions "${versions}" PARENT_SCOPE)
	set(${prefix}_dates "${dates}" PARENT_SCOPE)
	set(${prefix}_unreleased ${unreleased} PARENT_SCOPE)
endfunction()

# The days of the changelogs' entries, as date(1) writes them: Debian's in
# the form of RFC 5322, and rpm's.
set(tempgrid_debian_day_format --rfc-email)
set(tempgrid_rpm_day_format "+%a %b %d %Y")

# tempgrid_day(OUT DATE FORMAT): DATE, which date(1) reads, as it writes it
# in FORMAT, in UTC and with the C locale's names of days and months.
function(tempgrid_day out date format)
	execute_process(
		COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -d ${date} ${format}
		OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE
		COMMAND_ERROR_IS_FATAL ANY)
	set(${out} "${text}" PARENT_SCOPE)
endfunction()

# tempgrid_changelog_entry(DEBIAN RPM NAME MAINTAINER RELEASE VERSION
#     DISTRIBUTION DATE LINE...): appends to the variables DEBIAN and RPM an
# entry of the package NAME's VERSION, of the LINEs of its bullets, by
# MAINTAINER, and for the RPM of its RELEASE.
function(tempgrid_changelog_entry debian rpm name maintainer release entry_version
		distribution date)
	set(deb_text "${${debian}}")
	set(rpm_text "${${rpm}}")
	tempgrid_day(deb_date "${date}" ${tempgrid_debian_day_format})
	tempgrid_day(rpm_date "${date}" "${tempgrid_rpm_day_format}")
	string(APPEND deb_text "${name} (${entry_version}) ${distribution}${tempgrid_semicolon} urgency=medium\n\n")
	string(APPEND rpm_text "* ${rpm_date} ${maintainer} - ${entry_version}-${release}\n")
	foreach(line IN LISTS ARGN)
		if(line MATCHES "^- (.*)")
			string(APPEND deb_text "  * ${CMAKE_MATCH_1}\n")
			string(APPEND rpm_text "- ${CMAKE_MATCH_1}\n")
		elseif(line MATCHES "^  (.*)")
			string(APPEND deb_text "    ${CMAKE_MATCH_1}\n")
			string(APPEND rpm_text "  ${CMAKE_MATCH_1}\n")
		endif()
	endforeach()
	string(APPEND deb_text "\n -- ${maintainer}  ${deb_date}\n\n")
	string(APPEND rpm_text "\n")
	set(${debian} "${deb_text}" PARENT_SCOPE)
	set(${rpm} "${rpm_text}" PARENT_SCOPE)
endfunction()

function(tempgrid_changelogs markdown name maintainer release version date debian rpm)
	tempgrid_read_changelog("${markdown}" log)
	list(GET log_versions 0 newest)

	set(deb_text "")
	set(rpm_text "")

	if(NOT version STREQUAL newest)
		string(REPLACE "." "\\." newest_pattern "${newest}")
		if(NOT version MATCHES "^${newest_pattern}\\+")
			message(FATAL_ERROR "${version} is neither the newest release of "
				"${markdown}, ${newest}, nor a snapshot after it")
		endif()
		set(changes ${log_U})
		if(NOT changes)
			set(changes "- Changes after ${newest}, not yet released.")
		endif()
		tempgrid_changelog_entry(deb_text rpm_text "${name}" "${maintainer}" ${release}
			${version} UNRELEASED ${date} ${changes})
	endif()
	set(index 0)
	foreach(entry_version IN LISTS log_versions)
		list(GET log_dates ${index} date)
		tempgrid_changelog_entry(deb_text rpm_text "${name}" "${maintainer}" ${release}
			${entry_version} unstable ${date} ${log_${index}})
		math(EXPR index "${index} + 1")
	endforeach()

	string(REPLACE "${tempgrid_semicolon}" ";" deb_text "${deb_text}")
	string(REPLACE "${tempgrid_semicolon}" ";" rpm_text "${rpm_text}")
	string(STRIP "${deb_text}" deb_text)
	string(STRIP "${rpm_text}" rpm_text)
	set(${debian} "${deb_text}\n" PARENT_SCOPE)
	set(${rpm} "${rpm_text}\n" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
	if(NOT DEFINED VERSION)
		tempgrid_read_changelog("${MARKDOWN}" log)
		list(GET log_versions 0 VERSION)
	endif()
	tempgrid_changelogs("${MARKDOWN}" "${NAME}" "${MAINTAINER}" "${RELEASE}"
		"${VERSION}" "${DATE}" deb_text rpm_text)
	file(WRITE "${DEBIAN}" "${deb_text}")
	file(WRITE "${RPM}" "${rpm_text}")
endif()
