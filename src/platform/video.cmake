# Movies: FFmpeg's demuxers and decoders, its picture converter (libswscale)
# and its sound resampler (libswresample).
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
find_package(Threads REQUIRED)

add_library(serenade_platform_video STATIC
  ${CMAKE_CURRENT_LIST_DIR}/movie_decoder.cpp)
target_include_directories(serenade_platform_video PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(serenade_platform_video
  PUBLIC serenade_options serenade_platform Threads::Threads
  PRIVATE PkgConfig::LIBAV)
