# zelk_add_test(NAME SOURCES src... LIBS lib... [NETNS] [NEEDS_DISPLAY])
#   A GoogleTest binary registered as one ctest test. NETNS runs it (Linux) in a network
#   namespace of its own, so its sockets collide with nothing else on the machine. NEEDS_DISPLAY
#   (Linux) reports it skipped when there is no X display, instead of passed without having run.
#
# On Windows every such test runs in the one prefix below, which ctest may run several at a time
# (its wineserver serves them all). A test that shows windows or message boxes, takes the
# foreground or presses keys shares that prefix's one desktop with the others that do: it takes
# RESOURCE_LOCK wine_desktop, so a dialog reader never reads another test's box and no window
# steals the foreground from a key test.
set(ZELK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
if(WIN32 AND NOT TEST wine_prefix)
  add_test(NAME wine_prefix COMMAND bash ${PROJECT_SOURCE_DIR}/tests/wine/new-prefix.sh ${ZELK_WINEPREFIX})
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
endif()

function(zelk_add_test name)
  cmake_parse_arguments(ARG "NETNS;NEEDS_DISPLAY" "" "SOURCES;LIBS" ${ARGN})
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
endfunction()
