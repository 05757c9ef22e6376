# SPDX-License-Identifier: MIT
# Read by cpack for each generator. A source package is not cpack's to make;
# a Debian or RPM package holds, beside the install tree, the files of the
# component named after its format, and cpack stops where a tool that it
# needs for one is missing.
if(CPACK_INSTALLED_DIRECTORIES)
	message(FATAL_ERROR "The source tarball is made by the dist target: "
		"cmake --build ${CPACK_TEMPGRID_BUILD_DIR} --target dist")
endif()
if(NOT CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
	return()
endif()

# The version was read at the configure step, which a commit since then
# has not rerun, and which the package's files, its changelog among them,
# would name otherwise than the package: the build is to be made again.
# The build recorded what it read the version from, which cpack compares
# without git, which may refuse whoever runs cpack.
foreach(stamp IN LISTS CPACK_TEMPGRID_VERSION_STAMPS)
	string(REGEX MATCH "^([0-9a-f]+) (.+)$" stamp "${stamp}")
	set(now "")
	if(EXISTS "${CMAKE_MATCH_2}")
		file(SHA256 "${CMAKE_MATCH_2}" now)
	endif()
	if(NOT now STREQUAL CMAKE_MATCH_1)
		message(FATAL_ERROR "The build was made of ${CPACK_PACKAGE_NAME} "
			"${CPACK_PACKAGE_VERSION}, and the tree has moved since (${CMAKE_MATCH_2} "
			"changed): build it again (cmake --build ${CPACK_TEMPGRID_BUILD_DIR}) "
			"before packaging it.")
	endif()
endforeach()
# The package replaces those of the format that an earlier cpack left in
# its folder, so that the folder holds the package of this build alone,
# which an install of what it holds then installs.
if(CPACK_GENERATOR STREQUAL "DEB")
	file(GLOB earlier "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}_*.deb")
else()
	file(GLOB earlier "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}-*.rpm")
endif()
if(earlier)
	file(REMOVE ${earlier})
endif()

string(TOLOWER "${CPACK_GENERATOR}" component)
list(APPEND CPACK_INSTALL_CMAKE_PROJECTS
	"${CPACK_TEMPGRID_BUILD_DIR};${CPACK_PACKAGE_NAME};${component};/")
# The install of that component writes its manifest into the build folder,
# where one that another user's cpack left, such as root's of a user's
# build, cannot be written over: it is written anew.
file(REMOVE "${CPACK_TEMPGRID_BUILD_DIR}/install_manifest_${component}.txt")

# tempgrid_needs(TOOL PACKAGE [WHY]): TOOL is on PATH, or it goes to the
# list of what is missing, with the Debian PACKAGE that has it. Without
# some of them, CPack would go on and make a package that is silently
# wrong, as WHY says.
set(missing)
function(tempgrid_needs tool package)
	find_program(tempgrid_${tool} ${tool} NO_CACHE NO_CMAKE_SYSTEM_PATH NO_CMAKE_INSTALL_PREFIX)
	if(NOT tempgrid_${tool})
		list(APPEND missing "${tool} (Debian's ${package} package)${ARGN}")
		set(missing "${missing}" PARENT_SCOPE)
	endif()
endfunction()

if(CPACK_GENERATOR STREQUAL "RPM")
	tempgrid_needs(rpmbuild rpm)
elseif(NOT CPACK_TEMPGRID_CROSSCOMPILING)
	tempgrid_needs(dpkg dpkg ", without which the package would be labelled i386")
	tempgrid_needs(dpkg-shlibdeps dpkg-dev
		", without which the package would not name the C library that it needs")
	tempgrid_needs(file file ", with which CPack finds the executables for dpkg-shlibdeps")
endif()
# Each that is missing is named at once.
if(missing)
	list(JOIN missing "; " missing)
	message(FATAL_ERROR "To make the ${CPACK_GENERATOR} package, cpack needs "
		"what is missing here: ${missing}.")
endif()

if(CPACK_TEMPGRID_CROSSCOMPILING)
	if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE OR NOT CPACK_RPM_PACKAGE_ARCHITECTURE)
		message(FATAL_ERROR "This cross build names no architecture for "
			"its packages, which would be labelled for the build "
			"machine: its toolchain file is to set tempgrid_debian_arch "
			"and tempgrid_rpm_arch, as those of toolchains/ do.")
	endif()
	# staged.cmake names the C library instead.
	set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()

# rpmbuild cannot work in a folder whose path has a blank, so CPack refuses
# one outright. The RPM is then made through a link without a blank, in a
# scratch folder of its own under TMPDIR, to the folder where it goes. The
# link is needed until cpack has copied the package there, after the last
# script that it runs, so the next such run removes those of this folder.
if(CPACK_GENERATOR STREQUAL "RPM" AND CPACK_PACKAGE_DIRECTORY MATCHES " ")
	set(scratch_parent "$ENV{TMPDIR}")
	if(NOT IS_DIRECTORY "${scratch_parent}" OR scratch_parent MATCHES " ")
		set(scratch_parent /tmp)
	endif()
	file(GLOB links "${scratch_parent}/tempgrid-rpm.*/packages")
	foreach(link IN LISTS links)
		file(READ_SYMLINK "${link}" target)
		if(target STREQUAL CPACK_PACKAGE_DIRECTORY)
			get_filename_component(stale "${link}" DIRECTORY)
			file(REMOVE "${link}")
			file(REMOVE_RECURSE "${stale}")
		endif()
	endforeach()
	execute_process(COMMAND mktemp -d "--tmpdir=${scratch_parent}" tempgrid-rpm.XXXXXX
		OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE
		COMMAND_ERROR_IS_FATAL ANY)
	file(CREATE_LINK "${CPACK_PACKAGE_DIRECTORY}" "${scratch}/packages" SYMBOLIC)
	set(CPACK_PACKAGE_DIRECTORY "${scratch}/packages")
endif()
