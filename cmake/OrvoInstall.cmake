# What `cmake --install` puts into a prefix: the versioned shared library with its sibling
# libraries, the public headers under include/orvokit/, the room server and the demo, a CMake
# package (find_package(orvokit CONFIG) gives orvokit::orvokit) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Those of the named targets that this tree builds (the siblings and tools are optional).
function(orvo_built_targets out)
  set(built)
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      list(APPEND built ${target})
    endif()
  endforeach()
  set(${out} ${built} PARENT_SCOPE)
endfunction()

set(ORVO_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvokit)
orvo_built_targets(ORVO_INSTALLED_LIBRARIES orvokit avcore warpkit)
orvo_built_targets(ORVO_INSTALLED_PROGRAMS orvo_room_server orvo_demo)

# An application links the major version (liborvokit.so.3); the file carries the full one.
set_target_properties(${ORVO_INSTALLED_LIBRARIES} PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(orvokit PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# Installed programs and libraries find their siblings relative to themselves, so a prefix
# works wherever it is unpacked.
file(RELATIVE_PATH ORVO_LIB_FROM_BIN
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set_target_properties(${ORVO_INSTALLED_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(${ORVO_INSTALLED_PROGRAMS} PROPERTIES
  INSTALL_RPATH "$ORIGIN/${ORVO_LIB_FROM_BIN}")

install(TARGETS ${ORVO_INSTALLED_LIBRARIES} EXPORT orvokitTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ${ORVO_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

file(GLOB ORVO_PUBLIC_HEADERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
install(FILES ${ORVO_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvokit)

install(EXPORT orvokitTargets NAMESPACE orvokit:: DESTINATION ${ORVO_CMAKE_PACKAGE_DIR})
configure_package_config_file(cmake/orvokitConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/orvokitConfig.cmake INSTALL_DESTINATION ${ORVO_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/orvokitConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvokitConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/orvokitConfigVersion.cmake DESTINATION ${ORVO_CMAKE_PACKAGE_DIR})

# The .pc file names its prefix relative to itself, like the CMake package.
file(RELATIVE_PATH ORVO_PC_PREFIX_FROM_PCFILEDIR
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ORVO_PC_PREFIX_FROM_PCFILEDIR ${ORVO_PC_PREFIX_FROM_PCFILEDIR})
configure_file(cmake/orvokit.pc.in ${CMAKE_CURRENT_BINARY_DIR}/orvokit.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvokit.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The packaging tests read the shared library that is installed.
if(TARGET test_packaging)
  add_dependencies(test_packaging orvokit)
endif()

include(cmake/OrvoPackage.cmake)
