# Fails when a source file outside src/platform/ includes a header of the
# host libraries that only the platform layer may use: SDL2 and SDL2_image,
# OpenGL (also through libepoxy), FreeType, fontconfig, FFmpeg, Ogg Vorbis,
# iconv and espeak-ng. Lua is the one library the engine uses directly.
#   cmake -DSRC=<src folder> -P platform_headers.cmake
set(forbidden
  "^SDL"             # SDL.h, SDL_image.h, SDL2/...
  "^GL/" "^GLES" "^EGL/" "^KHR/"
  "^epoxy/"
  "^ft2build\\.h$" "^freetype/" "^FT_[A-Z0-9_]+_H$"   # FreeType and its macro includes
  "^fontconfig/"
  "^libav" "^libsw"  # FFmpeg: libavcodec, libavformat, libavutil, libswscale, libswresample
  "^vorbis/" "^ogg/"
  "^iconv\\.h$"
  "^espeak")

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.hpp ${SRC}/*.cpp ${SRC}/*.cc)
set(violations "")
foreach(source IN LISTS sources)
  if(source MATCHES "^platform/")
    continue()
  endif()
  file(STRINGS ${SRC}/${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    # <header>, "header" or a macro name (FreeType's FT_FREETYPE_H). Each
    # MATCHES sets the match variables anew, so the two are tried apart.
    set(header "")
    if(line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      set(header "${CMAKE_MATCH_1}")
    elseif(line MATCHES "#[ \t]*include[ \t]+([A-Za-z0-9_]+)")
      set(header "${CMAKE_MATCH_1}")
    endif()
    if(header)
      foreach(pattern IN LISTS forbidden)
        if(header MATCHES "${pattern}")
          string(APPEND violations "  src/${source}: #include ${header}\n")
          break()
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "host library headers outside src/platform/ (reach them through the platform layer):\n"
                      "${violations}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files checked: host library headers only in src/platform/")
