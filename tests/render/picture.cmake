serenade_test(render_picture_test
  SOURCES picture_scene_test.cpp
  DEPS serenade_picture serenade_render_test_support)

serenade_test(render_picture_golden_test
  SOURCES picture_golden_test.cpp
  DEPS serenade_picture serenade_render_test_support)
