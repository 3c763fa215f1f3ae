# Screen effects: a frame of rain with 1000 streaks (update and draw
# through the device), beside a loop that only submits the same vertices.
add_executable(effects_bench ${CMAKE_CURRENT_LIST_DIR}/effects_bench.cpp)
target_link_libraries(effects_bench PRIVATE serenade_effects benchmark::benchmark)
