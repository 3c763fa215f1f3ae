# Movies: a 1280 x 720 movie decoded, converted and uploaded to a texture
# picture by picture, against FFmpeg decoding the same file and nothing
# more, in the same run.
pkg_check_modules(BENCH_LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
add_executable(movie_bench ${CMAKE_CURRENT_LIST_DIR}/movie_bench.cpp)
target_link_libraries(movie_bench PRIVATE serenade_render serenade_platform_video serenade_movie_writer
                      PkgConfig::BENCH_LIBAV benchmark::benchmark)
