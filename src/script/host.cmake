# serenade_script: the Lua host (main state, executor threads, settings
# scripts), the flag store and the Lua API registry. Lua 5.1 is Debian's
# liblua5.1 (the reference interpreter, not LuaJIT).
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)

serenade_module(script
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/flag_functions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/flag_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lua_api.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lua_chunk.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lua_host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lua_limits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lua_sandbox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_script.cpp
  DEPS serenade_archive PkgConfig::LUA51)
