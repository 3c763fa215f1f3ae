# Glyphs of the message text: FreeType outlines, faces found by fontconfig,
# code-page-932 characters mapped through iconv (part of the C library).
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

add_library(serenade_platform_fonts STATIC
  ${CMAKE_CURRENT_LIST_DIR}/font_face.cpp)
target_include_directories(serenade_platform_fonts PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(serenade_platform_fonts
  PUBLIC serenade_options
  PRIVATE PkgConfig::FREETYPE PkgConfig::FONTCONFIG)
