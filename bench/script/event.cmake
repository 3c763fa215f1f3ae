# Event script loading, command lines and Lua lines against their baselines.
add_executable(script_event_bench ${CMAKE_CURRENT_LIST_DIR}/event_bench.cpp)
target_link_libraries(script_event_bench PRIVATE serenade_script benchmark::benchmark)
