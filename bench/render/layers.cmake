# Layers: 64 moving pictures updated and drawn per frame, beside a loop that
# only submits the same 64 quads.
add_executable(layers_bench ${CMAKE_CURRENT_LIST_DIR}/layers_bench.cpp)
target_link_libraries(layers_bench PRIVATE serenade_layers benchmark::benchmark)
