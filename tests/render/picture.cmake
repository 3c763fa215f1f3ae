serenade_test(render_picture_test
  SOURCES picture_scene_test.cpp
  DEPS serenade_picture serenade_render_test_support)

serenade_test(render_picture_golden_test
  SOURCES picture_golden_test.cpp
  DEPS serenade_picture serenade_render_test_support)

# The frame comparison of the whole-program picture run (tests/e2e).
add_executable(picture_golden_compare picture_golden_compare.cpp)
target_link_libraries(picture_golden_compare PRIVATE serenade_render_test_support)
target_compile_definitions(picture_golden_compare PRIVATE SERENADE_TEST_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/scratch")
