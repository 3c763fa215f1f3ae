# Render benchmarks: picture decoding through the texture factory against
# the bare decoder, and a frame of 200 sprites from 8 textures. They run
# headless (SDL's offscreen driver on Mesa's software rasteriser).
add_executable(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(render_bench PRIVATE serenade_render benchmark::benchmark)
