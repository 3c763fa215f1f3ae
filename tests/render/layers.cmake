serenade_test(render_layer_test
  SOURCES layer_test.cpp click_mask_test.cpp
  DEPS serenade_layers)

serenade_test(render_layer_golden_test
  SOURCES layer_golden_test.cpp
  DEPS serenade_layers serenade_render_test_support)
