# The API reference of include/, made with Doxygen:
#   cmake --build <build> --target orvo_api_reference
# writes <build>/api-reference/html/index.html, and fails when a public method, callback,
# record or field is left undocumented.
set(ORVO_API_REFERENCE_CHECK ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check-api-reference.sh)
find_program(ORVO_DOXYGEN doxygen)
if(ORVO_DOXYGEN)
  add_custom_target(orvo_api_reference
    COMMAND bash ${ORVO_API_REFERENCE_CHECK} ${CMAKE_CURRENT_SOURCE_DIR}/include
      ${CMAKE_BINARY_DIR}/api-reference
    COMMENT "API reference of include/"
    VERBATIM)
endif()

# The packaging tests plant headers for the same check.
if(TARGET test_packaging)
  target_compile_definitions(test_packaging PRIVATE
    ORVO_API_REFERENCE_CHECK="${ORVO_API_REFERENCE_CHECK}")
endif()
