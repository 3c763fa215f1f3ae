# Tests of event script translation, the command table and the executor.
serenade_test(script_event_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/command_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_demo_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_limits_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/loader_test.cpp
  DEPS serenade_script serenade_pkgtool)

# The same story run to its end by the engine itself, headless.
if(TARGET serenade)
  add_test(NAME EventHeadless.DemoStoryRunsToItsEnd
           COMMAND ${CMAKE_COMMAND} -DSERENADE=$<TARGET_FILE:serenade>
                   -DDATA=${PROJECT_SOURCE_DIR}/tests/data/script/event
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/event_headless
                   -P ${CMAKE_CURRENT_LIST_DIR}/event_headless.cmake)
  set_tests_properties(EventHeadless.DemoStoryRunsToItsEnd PROPERTIES TIMEOUT 180)
endif()
