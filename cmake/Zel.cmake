# Build helpers shared by every folder.
#
# zel_library(NAME [DEPS ...] [EXCLUDE file ...])
#   A static library of every .cpp/.h in the calling folder (new files are
#   picked up without editing CMake), minus the excluded ones (main.cpp is
#   always excluded).
# zel_program(NAME SOURCES ... DEPS ...)
#   An executable in the common program folder.
# zel_test(NAME DEPS ... [PROPERTIES name value ...])
#   A GoogleTest executable of every .cpp in the calling folder, each test
#   registered with CTest (with the further CTest properties given). The shared
#   test main isolates every test run in its own home, config and runtime folder.

# Moc runs again whenever a target's list of sources changes: a header with Q_OBJECT
# that a glob picks up later would otherwise stay without its moc file (the moc step's
# own dependencies list only the files it saw the last time).
function(zel_autogen_follows_sources target)
  get_target_property(srcs ${target} SOURCES)
  string(REPLACE ";" "\n" text "${srcs}")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL "${text}\n")
    file(WRITE ${list_file} "${text}\n")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

function(zel_library name)
  cmake_parse_arguments(A "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  foreach(x IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// nothing here yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  zel_autogen_follows_sources(${name})
endfunction()

function(zel_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

function(zel_test name)
  cmake_parse_arguments(A "" "" "DEPS;EXCLUDE;PROPERTIES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(x IN LISTS A_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE zel_testsupport ${A_DEPS})
  zel_autogen_follows_sources(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Test discovery splits a list-valued ENVIRONMENT and keeps only its first
  # variable: the others (program folder, sanitizer options) are set by the
  # shared test main (tests/support/TestMain.cpp).
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      TIMEOUT 120
      ${A_PROPERTIES})
endfunction()

# A helper program used by tests (a second process, a fake peer): lives in the program folder.
# It may use the tests' header-only helpers (tests/support, e.g. StdioLines.h).
function(zel_test_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
endfunction()

# zel_benchmark(NAME SOURCES ... DEPS ...)
#   A Google Benchmark program in build/.../bench (not run by CTest).
function(zel_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_DEPS})
  # Benchmarks share the tests' header-only fixtures.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
