# Flow map route search over a full 64 x 64 chart (4,096 points) in its
# worst case, against the designed rule that enters a point again whenever
# a branch reaches it in fewer steps.
add_executable(flow_map_bench ${CMAKE_CURRENT_LIST_DIR}/flow_map_bench.cpp)
target_link_libraries(flow_map_bench PRIVATE serenade_game benchmark::benchmark)
