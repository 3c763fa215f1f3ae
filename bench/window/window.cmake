# Message text benchmarks: a 200-character page laid out and rasterised the
# first time (fresh face) and with the glyph cache warm, against FreeType
# rendering the same glyphs bare.
add_executable(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
target_link_libraries(window_bench PRIVATE serenade_window serenade_platform_fonts benchmark::benchmark)
