# Tests of event script translation, the command table and the executor.
serenade_test(script_event_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/command_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_demo_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/loader_test.cpp
  DEPS serenade_event serenade_pkgtool)
