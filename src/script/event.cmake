# serenade_event: event script translation, the command table with its
# attribute evaluation, and the executor. Other modules register their
# commands into the command table (script/command_table.h).
serenade_module(event
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/script_loader.cpp
  DEPS serenade_base)
