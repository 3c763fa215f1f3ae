# The Lua host's hot paths against plain Lua in the same run.
add_executable(script_host_bench ${CMAKE_CURRENT_LIST_DIR}/../script_host_bench.cpp)
target_link_libraries(script_host_bench PRIVATE serenade_script benchmark::benchmark)
