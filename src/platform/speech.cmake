# Text to speech for self-voicing: espeak-ng (Debian's libespeak-ng-dev and
# espeak-ng-data, installed by scripts/install-deps.sh). Without it the
# engine builds and self-voicing reports that it has no synthesiser.
pkg_check_modules(ESPEAK_NG IMPORTED_TARGET espeak-ng)

add_library(serenade_platform_speech STATIC ${CMAKE_CURRENT_LIST_DIR}/speech.cpp)
target_include_directories(serenade_platform_speech PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(serenade_platform_speech PUBLIC serenade_options)
if(ESPEAK_NG_FOUND)
  target_compile_definitions(serenade_platform_speech PRIVATE SERENADE_HAVE_ESPEAK=1)
  target_link_libraries(serenade_platform_speech PRIVATE PkgConfig::ESPEAK_NG)
else()
  message(STATUS "espeak-ng not found: self-voicing is built without a synthesiser")
endif()
