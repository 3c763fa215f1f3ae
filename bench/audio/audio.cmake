# Sound player benchmarks: mixing speed against real time, and music
# decoding through the player against bare ov_read of the same file.
pkg_check_modules(SERENADE_BENCH_VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbisenc vorbis ogg)
add_executable(audio_bench
  ${CMAKE_CURRENT_LIST_DIR}/audio_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/audio/audio_fixtures.cpp)
target_link_libraries(audio_bench PRIVATE serenade_audio serenade_sound_writer benchmark::benchmark PkgConfig::SERENADE_BENCH_VORBIS)
target_include_directories(audio_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
