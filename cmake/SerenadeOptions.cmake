# Compile options shared by every target of our own code.
add_library(serenade_options INTERFACE)
target_compile_options(serenade_options INTERFACE -Wall -Wextra -Werror)
# GCC 12 at -O3 reports overlapping copies inside std::string's own
# concatenation that cannot happen (its bug 105329); it stays a warning there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(serenade_options INTERFACE -Wno-error=restrict)
endif()
target_compile_definitions(serenade_options INTERFACE
  SERENADE_DEFAULT_SCRAMBLE_MASK=${SERENADE_SCRAMBLE_MASK}u
  SERENADE_DEFAULT_SAVE_SCRAMBLE=${SERENADE_SAVE_SCRAMBLE}u)

if(SERENADE_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(serenade_options INTERFACE ${_san})
  target_link_options(serenade_options INTERFACE ${_san})
endif()

# serenade_module(NAME SOURCES... DEPS ...) builds src/NAME as the static
# library serenade_NAME so that tests link only the modules they use.
function(serenade_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(serenade_${name} STATIC ${M_SOURCES})
  target_include_directories(serenade_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(serenade_${name} PUBLIC serenade_options ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# Fuzzing builds instrument all our code for coverage and memory errors.
if(SERENADE_FUZZ)
  target_compile_options(serenade_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(serenade_options INTERFACE -fsanitize=address,undefined)
endif()
