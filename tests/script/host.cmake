# Tests of the Lua host, the settings readers, the flag store and the Lua
# API registry. The package tool builds the fixture packages.
serenade_test(script_host_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/flag_functions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flag_map_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flag_store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host_settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lua_api_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lua_chunk_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lua_host_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lua_limits_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lua_sandbox_test.cpp
  DEPS serenade_script serenade_pkgtool)
