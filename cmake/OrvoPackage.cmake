# `cpack` makes one Debian package of what `cmake --install` puts into a prefix: the library,
# its sibling libraries, the headers, the CMake and pkg-config files, the room server and the
# demo. Its Depends come from dpkg-shlibdeps, so they follow what the binaries really link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvokit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Real-time audio and video rooms for C++ applications")
set(CPACK_PACKAGE_CONTACT "orvokit developers <dev@orvokit.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A newer 3.x serves an application built against this one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
