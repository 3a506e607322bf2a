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

# vantix_add_test_command(name target [ARGS arg...] [SERIAL_PEER] [WRAPPER cmd...] [UNDER_PEER cmd...]
#                         [ENVIRONMENT var=value...] [LABELS l...])
# Registers `target` with CTest as one entry. SERIAL_PEER: under Wine the
# serial peer daemon (tests/support/wine_serial_peer.cpp) serves the program
# its lines; natively the program makes its own pseudo-terminals and needs
# none. WRAPPER goes around everything, UNDER_PEER between the daemon and the
# program; the program's path and ARGS come last.
function(vantix_add_test_command name target)
  cmake_parse_arguments(T "SERIAL_PEER" "" "ARGS;WRAPPER;UNDER_PEER;ENVIRONMENT;LABELS" ${ARGN})
  set(command ${T_WRAPPER})
  if(CMAKE_CROSSCOMPILING)
    if(T_SERIAL_PEER)
      list(APPEND command ${VANTIX_SERIAL_PEER} -- ${T_UNDER_PEER})
      add_dependencies(${target} host_serial_peer)
    endif()
    list(APPEND command ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  add_test(NAME ${name} COMMAND ${command} $<TARGET_FILE:${target}> ${T_ARGS})
  if(CMAKE_CROSSCOMPILING)
    set(environment ${VANTIX_TEST_ENVIRONMENT} ${T_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "${environment}"
      FIXTURES_REQUIRED wine
      LABELS "wine;${T_LABELS}"
      TIMEOUT 900)
  else()
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    if(T_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
    endif()
  endif()
endfunction()

# vantix_add_test(name SOURCES a.cpp... [LIBS lib...] [SERIAL_PEER [VIA_PEER_NATIVELY]] [WRAPPER cmd...]
#                 [UNDER_PEER cmd...] [ENVIRONMENT var=value...] [LABELS l...])
# A GoogleTest program. Natively each test case is its own CTest entry; under
# Wine one entry per program, since every Wine start costs a good fraction of
# a second; with a wrapper, one entry too. SERIAL_PEER and the wrappers as for
# vantix_add_test_command; VIA_PEER_NATIVELY runs the native program once
# more under the daemon, to test the daemon itself.
function(vantix_add_test name)
  cmake_parse_arguments(T "SERIAL_PEER;VIA_PEER_NATIVELY" "" "SOURCES;LIBS;WRAPPER;UNDER_PEER;ENVIRONMENT;LABELS"
                        ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} vantix::test_support GTest::gtest GTest::gmock vantix::warnings)
  # GCC 12 with the sanitizers sees uninitialised members inside <regex>'s own
  # automaton, which the tests use to match log lines; the product code keeps
  # the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
  endif()
  set(peer)
  if(T_SERIAL_PEER)
    set(peer SERIAL_PEER)
  endif()
  if(CMAKE_CROSSCOMPILING OR T_WRAPPER)
    vantix_add_test_command(${name} ${name} ${peer} WRAPPER ${T_WRAPPER} UNDER_PEER ${T_UNDER_PEER}
                            ENVIRONMENT ${T_ENVIRONMENT} LABELS ${T_LABELS})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_VIA_PEER_NATIVELY AND NOT CMAKE_CROSSCOMPILING AND TARGET wine-serial-peer)
    add_test(NAME ${name}_via_peer_daemon COMMAND ${VANTIX_SERIAL_PEER} -- $<TARGET_FILE:${name}>)
    set_tests_properties(${name}_via_peer_daemon PROPERTIES LABELS "${T_LABELS}"
      ENVIRONMENT "WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/${name}-peer-prefix")
  endif()
endfunction()
