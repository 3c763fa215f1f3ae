# serenade_event: event script translation, the command table with its
# attribute evaluation, and the executor. Other modules register their
# commands into the command table (script/command_table.h).
serenade_module(event
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/command_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_lua.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/script_loader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/value_eval.cpp
  DEPS serenade_script)
