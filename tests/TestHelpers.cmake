# zelk_add_test(NAME SOURCES src... LIBS lib... [UNIT] [NETNS] [NEEDS_DISPLAY])
#   A GoogleTest binary registered as one ctest test. UNIT labels it "unit": fast, and in need of
#   no display, network or helper program (ctest -L unit runs these alone; under Wine on Windows). NETNS runs it (Linux) in a
#   network namespace of its own, so its sockets collide with nothing else on the machine.
#   NEEDS_DISPLAY (Linux) reports it skipped when there is no X display, instead of passed without
#   having run.
#
# On Windows every such test runs in the one prefix below, which ctest may run several at a time
# (its wineserver serves them all). A test that shows windows or message boxes, takes the
# foreground or presses keys shares that prefix's one desktop with the others that do: it takes
# RESOURCE_LOCK wine_desktop, so a dialog reader never reads another test's box and no window
# steals the foreground from a key test.
set(ZELK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)

# The program tests (e2e, windows_app) all use the same fixed ports and each starts its own Xvfb;
# tests/run-in-netns.sh gives each a network and mount namespace of its own. Where it cannot make
# both, they take turns: ZELK_FIXED_PORTS_LOCK is the lock they take then, and empty otherwise.
execute_process(COMMAND unshare -n -m true RESULT_VARIABLE zelk_namespaces_root ERROR_QUIET)
execute_process(COMMAND unshare -rn -m true RESULT_VARIABLE zelk_namespaces_user ERROR_QUIET)
set(ZELK_FIXED_PORTS_LOCK "")
if(NOT zelk_namespaces_root EQUAL 0 AND NOT zelk_namespaces_user EQUAL 0)
  set(ZELK_FIXED_PORTS_LOCK RESOURCE_LOCK zelk_fixed_ports)
endif()
if(WIN32 AND NOT TEST wine_prefix)
  add_test(NAME wine_prefix COMMAND bash ${PROJECT_SOURCE_DIR}/tests/wine/new-prefix.sh ${ZELK_WINEPREFIX})
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
endif()

function(zelk_add_test name)
  cmake_parse_arguments(ARG "UNIT;NETNS;NEEDS_DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main zelk_options)
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "WINEPREFIX=${ZELK_WINEPREFIX};WINEDEBUG=-all")
  elseif(ARG_NEEDS_DISPLAY)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/needs-display.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  elseif(ARG_NETNS)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/run-in-netns.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(ARG_UNIT)
    set_tests_properties(${name} PROPERTIES LABELS unit)
  endif()
endfunction()
