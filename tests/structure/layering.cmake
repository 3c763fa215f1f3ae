# Fails when a module of src/ includes a header of a module above it, or
# when a folder of src/ has no place in the layering. The layering is the
# list below, lowest first: a module may include its own headers and those
# of modules on lower lines, never those on its own line or above.
# docs/architecture.md draws the same list.
#   cmake -DSRC=<src folder> -P layering.cmake
set(layering
  "platform"
  "base"
  "archive"
  "script render"
  "audio layers"
  "window solid movie"
  "picture"
  "effects"
  "save game"
  "system"
  "app")

set(level 0)
foreach(line IN LISTS layering)
  string(REPLACE " " ";" modules "${line}")
  foreach(module IN LISTS modules)
    set(level_${module} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()
# Files directly in src/ (the program's main) stand above everything.
set(top ${level})

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.hpp ${SRC}/*.cpp ${SRC}/*.cc)
set(violations "")
foreach(source IN LISTS sources)
  if(source MATCHES "^([^/]+)/")
    set(module "${CMAKE_MATCH_1}")
    if(NOT DEFINED level_${module})
      string(APPEND violations "  src/${module}/ has no place in the layering (add it to tests/structure/layering.cmake)\n")
      set(level_${module} -1)
      continue()
    endif()
    set(own ${level_${module}})
    if(own LESS 0)
      continue()
    endif()
  else()
    set(module "")
    set(own ${top})
  endif()
  file(STRINGS ${SRC}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/[^\"]+\"")
      continue()
    endif()
    set(target "${CMAKE_MATCH_1}")
    if(target STREQUAL module OR NOT DEFINED level_${target})
      continue()
    endif()
    if(NOT level_${target} LESS own)
      string(REGEX MATCH "\"[^\"]+\"" header "${line}")
      string(APPEND violations "  src/${source}: #include ${header} (${target} is not below ${module})\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "includes against the layering:\n${violations}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files checked against the layering")
