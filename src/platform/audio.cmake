# Sound output and decoding: the SDL audio device, SDL's format converter
# and Ogg Vorbis through libvorbisfile.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)

add_library(serenade_platform_audio STATIC
  ${CMAKE_CURRENT_LIST_DIR}/audio_convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vorbis_decoder.cpp)
target_include_directories(serenade_platform_audio PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(serenade_platform_audio
  PUBLIC serenade_options
  PRIVATE PkgConfig::SDL2 PkgConfig::VORBISFILE)
