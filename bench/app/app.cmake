# Start-up and idle-frame cost of the engine on the demo game, headless
# (SDL's offscreen driver on Mesa's software rasteriser).
add_executable(app_bench ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp)
target_link_libraries(app_bench PRIVATE serenade_app benchmark::benchmark)
target_compile_definitions(app_bench PRIVATE
  SERENADE_ENGINE="$<TARGET_FILE:serenade>"
  SERENADE_DEMO_GAME="${PROJECT_BINARY_DIR}/demo/game"
  SERENADE_WALKTHROUGH="${PROJECT_SOURCE_DIR}/demo/walkthrough.txt")
add_dependencies(app_bench serenade demo_game)
