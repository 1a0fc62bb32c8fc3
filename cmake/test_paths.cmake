# The folders the tests and benchmarks find their data, programs and sources
# in, defined for tests/support/paths.cpp alone: a definition that names the
# checkout differs between clones, and the compiler cache can only share the
# objects of files compiled without one. Source properties hold per folder, so
# each CMakeLists.txt that compiles paths.cpp calls this.
#   pbx_test_paths(PREFIX)   PREFIX: "Z:" when the tests run under wine, else ""
function(pbx_test_paths prefix)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/paths.cpp PROPERTIES COMPILE_DEFINITIONS
    "PBX_TEST_DATA_DIR=\"${prefix}${PROJECT_SOURCE_DIR}/tests/data\";PBX_BINARY_DIR=\"${prefix}${CMAKE_BINARY_DIR}\";PBX_SOURCE_DIR=\"${prefix}${PROJECT_SOURCE_DIR}\"")
endfunction()
