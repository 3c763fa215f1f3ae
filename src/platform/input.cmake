# Input and the main loop's host services: SDL events, keyboard, pointer,
# game pads, the timer, signals, the size dialog and the single-instance lock.
add_library(serenade_platform_input STATIC
  ${CMAKE_CURRENT_LIST_DIR}/events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_keyboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_pad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_lock.cpp)
target_include_directories(serenade_platform_input PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(serenade_platform_input
  PUBLIC serenade_options serenade_platform serenade_platform_gfx
  PRIVATE PkgConfig::SDL2)
