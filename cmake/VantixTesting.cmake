# GoogleTest from Debian's source package, built with this preset's own flags
# (sanitizers, mingw) so that one set of test sources serves every build.
set(VANTIX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${VANTIX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)

include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  # One Wine prefix per build tree, made once before the first Windows test.
  set(VANTIX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(VANTIX_TEST_ENVIRONMENT "WINEPREFIX=${VANTIX_WINEPREFIX};WINEDEBUG=-all")
  add_test(NAME wine_prefix COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-prefix ${VANTIX_WINEPREFIX})
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
endif()

# vantix_add_test(name SOURCES a.cpp... [LIBS lib...] [WRAPPER cmd...] [LABELS l...])
# Natively each test case is its own CTest entry; under Wine one entry per
# program, since every Wine start costs a good fraction of a second.
# WRAPPER runs the program through a helper (for instance one that serves it a
# serial port); the program's path is appended to the wrapper's arguments.
function(vantix_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;WRAPPER;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} vantix_test_support GTest::gtest GTest::gmock vantix_warnings)
  # GCC 12 with the sanitizers sees uninitialised members inside <regex>'s own
  # automaton, which the tests use to match log lines; the product code keeps
  # the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(CMAKE_CROSSCOMPILING)
    if(T_WRAPPER)
      add_test(NAME ${name} COMMAND ${T_WRAPPER} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${VANTIX_TEST_ENVIRONMENT}"
      FIXTURES_REQUIRED wine
      LABELS "wine;${T_LABELS}"
      TIMEOUT 900)
  elseif(T_WRAPPER)
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
