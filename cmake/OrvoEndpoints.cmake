# The built-in endpoint sets in two builds of the same source: the shared library that is
# installed always carries the placeholders, while the internal library the tests link points
# every endpoint at loopback servers of the test suite. Building the tests therefore never
# changes what an application gets.
set(ORVO_ENDPOINTS_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/common/BuiltInEndpoints.cpp)

add_library(orvokit_endpoints OBJECT ${ORVO_ENDPOINTS_SOURCE})
add_library(orvokit_loopback_endpoints OBJECT ${ORVO_ENDPOINTS_SOURCE})
target_compile_definitions(orvokit_loopback_endpoints PRIVATE ORVO_LOOPBACK_ENDPOINTS)
foreach(variant orvokit_endpoints orvokit_loopback_endpoints)
  target_include_directories(${variant} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${variant} PRIVATE ${ORVO_WARNINGS})
endforeach()
