# Message text benchmarks: a 200-character page laid out and rasterised the
# first time (fresh face) and with the glyph cache warm, against FreeType
# rendering the same glyphs bare.
add_executable(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
target_link_libraries(window_bench PRIVATE serenade_window serenade_platform_fonts benchmark::benchmark)

# Controls: a 40-item button grid, 4 slides and 8 check buttons through
# input, update and drawing per frame, beside a loop that only submits as
# many quads.
add_executable(choices_bench ${CMAKE_CURRENT_LIST_DIR}/choices_bench.cpp)
target_link_libraries(choices_bench PRIVATE serenade_window benchmark::benchmark)

# The message history open over 100 entries: a frame at rest against a frame
# with a wheel step (four entry windows typed again).
add_executable(history_bench ${CMAKE_CURRENT_LIST_DIR}/history_bench.cpp)
target_link_libraries(history_bench PRIVATE serenade_window benchmark::benchmark)
