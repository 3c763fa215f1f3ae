# The drawing layer: window, GL device, sprite batch, picture decoding.
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)

add_library(serenade_platform_gfx STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gl_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window.cpp)
target_include_directories(serenade_platform_gfx PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(serenade_platform_gfx
  PUBLIC serenade_options serenade_platform
  PRIVATE PkgConfig::SDL2 PkgConfig::EPOXY PkgConfig::SDL2_IMAGE)
