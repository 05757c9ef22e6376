# SPDX-License-Identifier: MIT
# Run by cpack on the staged tree, before it packs it.

# A build of tracked files that differ from the commit would be packaged
# under the commit's version, which names other files. What cpack's own
# build, which made what is staged, found of the tree decides.
if(CPACK_TEMPGRID_TREE)
	if(NOT EXISTS "${CPACK_TEMPGRID_TREE}")
		message(FATAL_ERROR "The build is not made: cmake --build "
			"${CPACK_TEMPGRID_BUILD_DIR}")
	endif()
	file(READ "${CPACK_TEMPGRID_TREE}" changed)
	if(changed)
		message(FATAL_ERROR "The build was made of tracked files that differ "
			"from the commit that its version, ${CPACK_PACKAGE_VERSION}, names:\n"
			"${changed}Commit them, and build again, before packaging it.")
	endif()
endif()

# The folders that the install made took the mode of whoever runs cpack;
# in a package every folder is 0755, whatever the umask. The files have
# their modes from the install already.
file(CHMOD_RECURSE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
	DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
		GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# dpkg-shlibdeps knows the build machine's libraries alone, so the Debian
# package of a cross build names its C library itself, as dpkg-shlibdeps
# would from libc6's symbols: libc6 of at least the newest glibc version
# whose symbols the programs use.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_TEMPGRID_CROSSCOMPILING)
	file(GLOB_RECURSE staged LIST_DIRECTORIES false
		${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
	# Only the executables have versions to read; readelf complains of
	# the other files. What it says is read in the C locale's words,
	# whatever the user's.
	execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
		${CPACK_TEMPGRID_READELF} --version-info ${staged}
		OUTPUT_VARIABLE versions ERROR_QUIET)
	string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" versions "${versions}")
	list(TRANSFORM versions REPLACE "^Name: GLIBC_" "")
	if(NOT versions)
		message(FATAL_ERROR "${CPACK_TEMPGRID_READELF} finds no glibc version in the staged programs")
	endif()
	list(SORT versions COMPARE NATURAL ORDER DESCENDING)
	list(GET versions 0 newest)
	set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
